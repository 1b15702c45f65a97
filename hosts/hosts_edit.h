// The edits behind the hosts file exports, with the time each waits for an
// edit in another process to end (the exports wait kHostsLockTimeoutMs).
#pragma once

#include <windows.h>

namespace netprep {

enum class Rewrite {
    kReplaced,      // the hosts file now holds the rewritten lines
    kHostsMissing,  // there is no hosts file; nothing was created
    kFailed,        // the hosts file is as it was
};

// Every loopback line that mentions `name` is left out; *dropped tells
// whether one was. The hosts file is rewritten even when none is.
Rewrite RemoveLoopbackLines(const char* name, DWORD lockTimeoutMs, bool* dropped);

// "127.0.0.1<TAB>name" first, then every line of the hosts file but the
// loopback lines that mention `name`, in one rewrite. False when the hosts
// file is as it was.
bool InsertLoopbackLine(const char* name, DWORD lockTimeoutMs);

}  // namespace netprep
