#include "hosts/hosts_lock.h"

#include "frame/failure_code.h"
#include "frame/platform_family.h"
#include "frame/system_function.h"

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

// -- The private namespace (Windows Vista and later) -------------------------

// Every function is looked up: none is there before Vista, and the DLL
// must load on Windows 95 and NT 4.0.
using CreateBoundaryDescriptorWFunction = HANDLE(WINAPI*)(LPCWSTR, ULONG);
using AddSIDToBoundaryDescriptorFunction = BOOL(WINAPI*)(HANDLE*, PSID);
using DeleteBoundaryDescriptorFunction = VOID(WINAPI*)(HANDLE);
using CreatePrivateNamespaceWFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
using OpenPrivateNamespaceWFunction = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
using ClosePrivateNamespaceFunction = BOOLEAN(WINAPI*)(HANDLE, ULONG);
using InitializeAclFunction = BOOL(WINAPI*)(PACL, DWORD, DWORD);
using AddAccessAllowedAceFunction = BOOL(WINAPI*)(PACL, DWORD, DWORD, PSID);
using InitializeSecurityDescriptorFunction = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, DWORD);
using SetSecurityDescriptorDaclFunction = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL);

struct NamespaceFunctions {
    CreateBoundaryDescriptorWFunction createBoundaryDescriptor;
    AddSIDToBoundaryDescriptorFunction addSidToBoundaryDescriptor;
    DeleteBoundaryDescriptorFunction deleteBoundaryDescriptor;
    CreatePrivateNamespaceWFunction createPrivateNamespace;
    OpenPrivateNamespaceWFunction openPrivateNamespace;
    ClosePrivateNamespaceFunction closePrivateNamespace;
    InitializeAclFunction initializeAcl;
    AddAccessAllowedAceFunction addAccessAllowedAce;
    InitializeSecurityDescriptorFunction initializeSecurityDescriptor;
    SetSecurityDescriptorDaclFunction setSecurityDescriptorDacl;
};

template <typename Function>
bool LookUp(const char* module, const char* name, Function* function)
{
    *function = FindSystemFunction<Function>(module, name);
    return *function != nullptr;
}

// All of them, or false: a system that has some and not others (Wine 8
// has CreateBoundaryDescriptorW alone) keeps the names above.
bool LookUpNamespaceFunctions(NamespaceFunctions* f)
{
    const char* const kernel = "KERNEL32.DLL";
    const char* const advapi = "ADVAPI32.DLL";
    return LookUp(kernel, "CreateBoundaryDescriptorW", &f->createBoundaryDescriptor) &&
           LookUp(kernel, "AddSIDToBoundaryDescriptor", &f->addSidToBoundaryDescriptor) &&
           LookUp(kernel, "DeleteBoundaryDescriptor", &f->deleteBoundaryDescriptor) &&
           LookUp(kernel, "CreatePrivateNamespaceW", &f->createPrivateNamespace) &&
           LookUp(kernel, "OpenPrivateNamespaceW", &f->openPrivateNamespace) &&
           LookUp(kernel, "ClosePrivateNamespace", &f->closePrivateNamespace) &&
           LookUp(advapi, "InitializeAcl", &f->initializeAcl) &&
           LookUp(advapi, "AddAccessAllowedAce", &f->addAccessAllowedAce) &&
           LookUp(advapi, "InitializeSecurityDescriptor", &f->initializeSecurityDescriptor) &&
           LookUp(advapi, "SetSecurityDescriptorDacl", &f->setSecurityDescriptorDacl);
}

// A SID laid out as the system lays one out, with room for its parts.
template <int kParts>
struct FixedSid {
    BYTE revision;
    BYTE subAuthorityCount;
    SID_IDENTIFIER_AUTHORITY identifierAuthority;
    DWORD subAuthority[kParts];

    PSID get() { return reinterpret_cast<PSID>(this); }
};

// S-1-5-32-544 and S-1-5-18.
FixedSid<2> AdministratorsSid()
{
    return {SID_REVISION, 2, SECURITY_NT_AUTHORITY,
            {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}};
}

FixedSid<1> LocalSystemSid() { return {SID_REVISION, 1, SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID}}; }

// Room for the ACL's header and two entries of those SIDs.
constexpr DWORD kNamespaceAclSize = 128;

// The private namespace bounded by the Administrators group, created with
// a DACL that lets only Administrators and SYSTEM in, or opened when an
// installer made it first. Null where it cannot be had; then nothing was
// left open. A step that failed is the last one taken: a system that runs
// only part of this (Wine 8 exports CreateBoundaryDescriptorW alone, which
// answers null; a stub of the others may end the process) gets no further
// call.
HANDLE OpenAdministratorsNamespace(const NamespaceFunctions& f)
{
    HANDLE boundary = f.createBoundaryDescriptor(kHostsLockBoundaryName, 0);
    if (boundary == nullptr)
        return nullptr;
    FixedSid<2> administrators = AdministratorsSid();
    FixedSid<1> localSystem = LocalSystemSid();
    alignas(DWORD) BYTE aclBuffer[kNamespaceAclSize];
    auto* acl = reinterpret_cast<PACL>(aclBuffer);
    SECURITY_DESCRIPTOR descriptor;
    HANDLE opened = nullptr;
    if (f.addSidToBoundaryDescriptor(&boundary, administrators.get()) &&
        f.initializeAcl(acl, sizeof aclBuffer, ACL_REVISION) &&
        f.addAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, administrators.get()) &&
        f.addAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, localSystem.get()) &&
        f.initializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        f.setSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
        SECURITY_ATTRIBUTES security = {sizeof security, &descriptor, FALSE};
        opened = f.createPrivateNamespace(&security, boundary, kHostsLockNamespaceAlias);
        // Made by another installer: the boundary and alias name it.
        if (opened == nullptr && GetLastError() == ERROR_ALREADY_EXISTS)
            opened = f.openPrivateNamespace(boundary, kHostsLockNamespaceAlias);
    }
    f.deleteBoundaryDescriptor(boundary);
    return opened;
}

// The private namespace where the system and the caller's rights allow
// one, else null.
HANDLE OpenHostsLockNamespace()
{
    if (IsWindows95Family())
        return nullptr;
    NamespaceFunctions functions;
    if (!LookUpNamespaceFunctions(&functions))
        return nullptr;
    return OpenAdministratorsNamespace(functions);
}

void CloseHostsLockNamespace(HANDLE privateNamespace)
{
    ClosePrivateNamespaceFunction close = nullptr;
    if (LookUp("KERNEL32.DLL", "ClosePrivateNamespace", &close))
        close(privateNamespace, 0);
}

}  // namespace

HostsFileLock::HostsFileLock(DWORD timeoutMs)
{
    // Inside the namespace only administrators and SYSTEM make names, so a
    // failure there is the lock's own and is reported, never met by
    // falling back to a name that a user could have taken.
    namespace_ = OpenHostsLockNamespace();
    mutex_.reset(namespace_ != nullptr ? CreateOrOpenMutex(kHostsLockPrivateName)
                                       : CreateHostsLockMutex());
    if (!mutex_) {
        error_ = FailureCode(ERROR_INVALID_HANDLE);
        return;
    }
    const DWORD waited = WaitForSingleObject(mutex_.get(), timeoutMs);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (waited == WAIT_TIMEOUT)
        error_ = WAIT_TIMEOUT;
    else if (!held_)
        error_ = FailureCode(ERROR_INVALID_HANDLE);
}

HostsFileLock::~HostsFileLock()
{
    if (held_)
        ReleaseMutex(mutex_.get());
    // The mutex's name lives in the namespace: the namespace goes last.
    mutex_.reset();
    if (namespace_ != nullptr)
        CloseHostsLockNamespace(namespace_);
}

}  // namespace netprep
