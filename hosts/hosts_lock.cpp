#include "hosts/hosts_lock.h"

#include "frame/platform_family.h"

namespace netprep {

namespace {

HANDLE CreateHostsLockMutex()
{
    // Windows 95 has no sessions, and a backslash is not allowed in its
    // object names.
    if (!IsWindows95Family()) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, kHostsLockGlobalName);
        // Denied: the mutex exists, made by an account whose mutex this one
        // may not use. Going on without it would not be safe.
        if (mutex != nullptr || GetLastError() == ERROR_ACCESS_DENIED)
            return mutex;
        // Windows NT 4.0 without Terminal Server has no "Global\" namespace
        // and refuses the name; its one namespace serves the whole machine.
    }
    return CreateMutexA(nullptr, FALSE, kHostsLockName);
}

}  // namespace

HostsFileLock::HostsFileLock(DWORD timeoutMs) : mutex_(CreateHostsLockMutex())
{
    if (!mutex_)
        return;
    const DWORD waited = WaitForSingleObject(mutex_.get(), timeoutMs);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

HostsFileLock::~HostsFileLock()
{
    if (held_)
        ReleaseMutex(mutex_.get());
}

}  // namespace netprep
