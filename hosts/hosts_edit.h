// The edits behind the hosts file exports, with the time each waits for an
// edit in another process to end (the exports wait kHostsLockTimeoutMs).
// Each returns ERROR_SUCCESS when the hosts file was replaced or needed no
// change, and otherwise the system error code that says why it is as it was
// (WAIT_TIMEOUT: another edit held the lock for the whole wait).
#pragma once

#include <windows.h>

namespace netprep {

class HostsFileLock;

// Room for each of the paths below: a folder within the system's path
// limit and the longest name in it.
constexpr unsigned kHostsPathSize = 300;

// Where the edits find the hosts file and the names beside it: the folder
// Windows reads the hosts file from (on the NT family the one its TCP/IP
// settings name in DataBasePath when that is an existing folder, else
// SYSTEM32\DRIVERS\ETC under the machine's Windows directory; on Windows
// 95 the Windows directory itself), the hosts file (under its own spelling when asked),
// the temporary hosts file and the aside name (HOSTSOLD.TMP) that an
// interrupted replace leaves the former file under.
struct HostsPaths {
    char hosts[kHostsPathSize];
    char temp[kHostsPathSize];
    char aside[kHostsPathSize];
};

// Fills `paths` anew; ERROR_SUCCESS, or the code of the call that failed
// (ERROR_FILENAME_EXCED_RANGE when a path does not fit). Without `spelled`
// the hosts file's path ends in "HOSTS", which names it as well: an edit
// spells it only for the replacement, which finds its own spelling.
DWORD FormHostsPaths(HostsPaths* paths, bool spelled = true);

// How long, in all, an edit keeps trying while another program holds the
// hosts file or a file beside it (a sharing or lock violation, or a
// replacement refused as Windows refuses it for a file in use), or
// changes the hosts file under it, with its lock kept; then it answers
// with the last try's code.
constexpr DWORD kHostsHoldBoundMs = 10000;

// Sets the bound the edits of this module use, kHostsHoldBoundMs until
// then; 0 makes an edit give up at the first hold. For the library's own
// test programs, whose faults hold the hosts file on purpose.
void SetHostsHoldBoundMs(DWORD boundMs);
DWORD HostsHoldBoundMs();

// Every loopback line that mentions `name` under `rules` (kWholeNames,
// kIpv6Loopback; hosts/hosts_lines.h) is left out; *dropped tells whether
// one was. When none is, the hosts file is not written at all.
// ERROR_FILE_NOT_FOUND: there is no hosts file, and none was created.
DWORD RemoveLoopbackLines(const char* name, unsigned rules, DWORD lockTimeoutMs, bool* dropped);

// "127.0.0.1<TAB>name" first, with kIpv6Loopback "::1<TAB>name" after it,
// then every line of the hosts file but the loopback lines that mention
// `name` under `rules`, in one rewrite; none when the hosts file holds
// those very bytes already. ERROR_INVALID_DATA: the hosts file is UTF-16
// text (so for RemoveLoopbackLines too), left as it is.
DWORD InsertLoopbackLine(const char* name, unsigned rules, DWORD lockTimeoutMs);

// InsertHostName and RemoveHostName, for a caller that holds `lock` and
// has settled an interrupted replacement of the hosts file under it (the
// Windows Installer actions, which keep a copy of the hosts file under
// the same hold): the same result, last-error code and support log line,
// on the hosts file `paths` names, under the rules given rather than the
// process's, with no second lock and no second settling.
int InsertHostNameUnderLock(const HostsPaths& paths, const HostsFileLock& lock, const char* hostName,
                            unsigned rules);
int RemoveHostNameUnderLock(const HostsPaths& paths, const HostsFileLock& lock, const char* hostName,
                            unsigned rules);

}  // namespace netprep
