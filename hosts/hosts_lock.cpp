#include "hosts/hosts_lock.h"

#include "frame/platform_family.h"

namespace netprep {

namespace {

// Waiting for the mutex and releasing it is all an edit does with it. A
// mutex that another account made (an installer run as LocalSystem by a
// deployment tool) may grant an administrator no more than this, so
// CreateMutexA, which asks for full access to an existing one, is refused.
constexpr DWORD kHostsLockAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// What a system without the "Global\" namespace answers for a name in it:
// the object manager finds no directory "Global" under the one namespace
// of Windows NT 4.0 (STATUS_OBJECT_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND;
// Wine answers the same for a namespace it lacks), or refuses the path's
// form (STATUS_OBJECT_PATH_SYNTAX_BAD, ERROR_BAD_PATHNAME). A system that
// has the namespace never answers either for this name. Any other failure
// must not send the edit to the session's own namespace, where installers
// in other sessions would not meet it.
bool LacksGlobalNamespace(DWORD error) { return error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_PATHNAME; }

HANDLE CreateOrOpenMutex(const char* name)
{
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED)
        mutex = OpenMutexA(kHostsLockAccess, FALSE, name);
    return mutex;
}

HANDLE CreateHostsLockMutex()
{
    // Windows 95 has no sessions, and a backslash is not allowed in its
    // object names.
    if (!IsWindows95Family()) {
        HANDLE mutex = CreateOrOpenMutex(kHostsLockGlobalName);
        if (mutex != nullptr || !LacksGlobalNamespace(GetLastError()))
            return mutex;
        // Windows NT 4.0 without Terminal Server: its one namespace serves
        // the whole machine.
    }
    return CreateOrOpenMutex(kHostsLockName);
}

}  // namespace

HostsFileLock::HostsFileLock(DWORD timeoutMs) : mutex_(CreateHostsLockMutex())
{
    if (!mutex_) {
        error_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_HANDLE;
        return;
    }
    const DWORD waited = WaitForSingleObject(mutex_.get(), timeoutMs);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (waited == WAIT_TIMEOUT)
        error_ = WAIT_TIMEOUT;
    else if (!held_)
        error_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_HANDLE;
}

HostsFileLock::~HostsFileLock()
{
    if (held_)
        ReleaseMutex(mutex_.get());
}

}  // namespace netprep
