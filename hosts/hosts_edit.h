// The edits behind the hosts file exports, with the time each waits for an
// edit in another process to end (the exports wait kHostsLockTimeoutMs).
// Each returns ERROR_SUCCESS when the hosts file was replaced or needed no
// change, and otherwise the system error code that says why it is as it was
// (WAIT_TIMEOUT: another edit held the lock for the whole wait).
#pragma once

#include <windows.h>

namespace netprep {

// How long, in all, an edit keeps trying while another program holds the
// hosts file or a file beside it (a sharing or lock violation), with its
// lock kept; then it answers with that violation's code.
constexpr DWORD kHostsHoldBoundMs = 10000;

// Sets the bound the edits of this module use, kHostsHoldBoundMs until
// then; 0 makes an edit give up at the first hold. For the library's own
// test programs, whose faults hold the hosts file on purpose.
void SetHostsHoldBoundMs(DWORD boundMs);
DWORD HostsHoldBoundMs();

// Every loopback line that mentions `name` is left out; *dropped tells
// whether one was. When none is, the hosts file is not written at all.
// ERROR_FILE_NOT_FOUND: there is no hosts file, and none was created.
DWORD RemoveLoopbackLines(const char* name, DWORD lockTimeoutMs, bool* dropped);

// "127.0.0.1<TAB>name" first, then every line of the hosts file but the
// loopback lines that mention `name`, in one rewrite; none when the hosts
// file holds those very bytes already. ERROR_INVALID_DATA: the hosts file
// is UTF-16 text (so for RemoveLoopbackLines too), left as it is.
DWORD InsertLoopbackLine(const char* name, DWORD lockTimeoutMs);

}  // namespace netprep
