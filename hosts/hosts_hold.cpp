// The bound of an edit's wait for another program's hold, in a unit of its
// own: the test programs set it without linking the rest of the edits.
#include "hosts/hosts_edit.h"

namespace netprep {
namespace {

DWORD g_holdBoundMs = kHostsHoldBoundMs;

}  // namespace

void SetHostsHoldBoundMs(DWORD boundMs) { g_holdBoundMs = boundMs; }

DWORD HostsHoldBoundMs() { return g_holdBoundMs; }

}  // namespace netprep
