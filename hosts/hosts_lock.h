// Two installers may edit the hosts file at the same time: deployment tools
// run set-ups side by side. Every edit reads the hosts file, writes the
// shared temporary hosts file and puts it in place; without a lock a second
// edit could overwrite the first one's temporary file or replace the hosts
// file with a rewrite of what it held before the first edit, and both
// callers would be told of success. A named mutex makes the edits take
// turns across every process on the machine.
//
// Whoever can make the mutex's name first can hold it, or deny every
// installer access to it, and so stop every hosts edit. Under "Global\" any
// logged-on user may make a mutex. On Windows Vista and later the mutex
// therefore lives in a private namespace whose boundary requires the
// Administrators group and whose DACL grants only Administrators and
// SYSTEM: no standard user's program can make a name there or open one.
// Where that namespace cannot be had (Windows NT 4.0 to XP, Windows 95, a
// caller that is not an administrator, Wine) the lock keeps the names
// below, and a user's program that takes the name first can still hold up
// or refuse the edits there.
#pragma once

#include "frame/handles.h"

#include <windows.h>

namespace netprep {

// How long an edit waits for the one before it. A hosts file edit takes
// milliseconds; a wait this long means another process is stuck inside one,
// and the call gives up rather than hang the installation.
constexpr DWORD kHostsLockTimeoutMs = 30000;

// The mutex's name. Where the system has sessions (Terminal Services,
// Windows 2000 and later) it is looked up in the global namespace, so that
// installers in different sessions meet on it; only a system that lacks
// that namespace (NT 4.0) uses the plain name. An existing mutex that
// another account made is opened with the rights to wait and release
// alone.
constexpr const char* kHostsLockName = "netprep.HostsFileEdit";
constexpr const char* kHostsLockGlobalName = "Global\\netprep.HostsFileEdit";

// The private namespace: its boundary's name, the alias by which a process
// names objects in it, and the mutex's name there. Private namespaces are
// machine-wide, so installers in every session meet on it.
constexpr const wchar_t* kHostsLockBoundaryName = L"netprep";
constexpr const wchar_t* kHostsLockNamespaceAlias = L"netprep";
constexpr const char* kHostsLockPrivateName = "netprep\\HostsFileEdit";

// Holds the hosts file lock while it lives, when it could be taken within
// the time given. A lock left by a process that died while holding it is
// taken over: an edit never leaves the hosts file half written, so the
// next one may go ahead.
class HostsFileLock {
public:
    explicit HostsFileLock(DWORD timeoutMs);
    ~HostsFileLock();
    HostsFileLock(const HostsFileLock&) = delete;
    HostsFileLock& operator=(const HostsFileLock&) = delete;

    bool held() const { return held_; }
    // Why it is not held: the code the mutex could not be made or opened
    // with, WAIT_TIMEOUT, or the wait's own failure.
    DWORD error() const { return error_; }

private:
    // The private namespace the mutex is named in, open while the mutex
    // is; null where the lock keeps the names above.
    HANDLE namespace_ = nullptr;
    UniqueHandle mutex_;
    bool held_ = false;
    DWORD error_ = ERROR_SUCCESS;
};

}  // namespace netprep
