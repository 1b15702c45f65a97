// The hosts file lock in the private namespace of Windows Vista and later,
// through the finished DLL. Wine 8 runs no private namespace: of the six
// namespace functions its KERNEL32 exports CreateBoundaryDescriptorW alone,
// which answers null (measured), so the DLL falls back there without
// calling any. The namespace functions are therefore played through the
// DLL's GetProcAddress (KernelCalls), each step failing in turn; the
// mutexes, their waits, and the squatter's name and denying DACL are
// Wine's own. Built into both test programs: the Windows 95 family never
// looks for a namespace.
#include "frame/handles.h"
#include "frame/platform_family.h"
#include "hosts/hosts_lock.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/hosts/kernel_calls.h"
#include "tests/support/files.h"
#include "tests/support/last_error.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);
using Calls = std::vector<std::string>;

const std::string kBefore = "127.0.0.1 localhost\r\n# kept\r\n";
const std::string kAfter = "127.0.0.1\tnetmeld-gw\r\n" + kBefore;

const std::string kCreateBoundary = "CreateBoundaryDescriptorW netprep";
const std::string kAddAdministrators = "AddSIDToBoundaryDescriptor S-1-5-32-544";
const std::string kCreateNamespace = "CreatePrivateNamespaceW netprep";
const std::string kOpenNamespace = "OpenPrivateNamespaceW netprep";
const std::string kDeleteBoundary = "DeleteBoundaryDescriptor";
const std::string kCloseNamespace = "ClosePrivateNamespace";
const std::string kPrivateMutex = std::string("CreateMutexA ") + kHostsLockPrivateName;
const std::string kGlobalMutex = std::string("CreateMutexA ") + kHostsLockGlobalName;
const std::string kPlainMutex = std::string("CreateMutexA ") + kHostsLockName;
// SYNCHRONIZE | MUTEX_MODIFY_STATE, after CreateMutexA was refused.
const std::string kOpenGlobalMutex = std::string("OpenMutexA 100001 ") + kHostsLockGlobalName;

// The namespace's and the mutex's calls, in order.
Calls LockCalls(const test::KernelCalls& calls)
{
    static const std::set<std::string> functions = {
        "CreateBoundaryDescriptorW", "AddSIDToBoundaryDescriptor", "DeleteBoundaryDescriptor",
        "CreatePrivateNamespaceW",   "OpenPrivateNamespaceW",      "ClosePrivateNamespace",
        "CreateMutexA",              "OpenMutexA"};
    Calls found;
    for (const std::string& call : calls.calls)
        if (functions.count(call.substr(0, call.find(' '))) != 0)
            found.push_back(call);
    return found;
}

HANDLE Fails(DWORD code)
{
    SetLastError(code);
    return nullptr;
}

// Takes a mutex name first and holds it, with a DACL that lets no one
// else in, as a standard user's program can under "Global\".
class Squatter {
public:
    explicit Squatter(const char* name)
    {
        InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
        InitializeAcl(reinterpret_cast<PACL>(acl_), sizeof acl_, ACL_REVISION);
        SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<PACL>(acl_), FALSE);
        SECURITY_ATTRIBUTES security = {sizeof security, &descriptor_, FALSE};
        mutex_.reset(CreateMutexA(&security, TRUE, name));
        created_ = mutex_ && GetLastError() != ERROR_ALREADY_EXISTS;
    }
    ~Squatter()
    {
        if (created_)
            ReleaseMutex(mutex_.get());
    }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;

    bool ok() const { return created_; }

private:
    SECURITY_DESCRIPTOR descriptor_;
    alignas(DWORD) BYTE acl_[64];
    UniqueHandle mutex_;
    bool created_ = false;
};

// Whether a thread of this process could open `name` as the lock does
// after CreateMutexA is refused: the squatter's DACL refuses it.
DWORD WINAPI TryToOpen(void* name)
{
    HANDLE mutex =
        OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, static_cast<const char*>(name));
    const DWORD code = mutex != nullptr ? ERROR_SUCCESS : GetLastError();
    if (mutex != nullptr)
        CloseHandle(mutex);
    return code;
}

DWORD OpenOnAnotherThread(const char* name)
{
    HANDLE thread = CreateThread(nullptr, 0, TryToOpen, const_cast<char*>(name), 0, nullptr);
    if (thread == nullptr)
        return GetLastError();
    WaitForSingleObject(thread, 10000);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

TEST(HostsLockNamespace, ASquattedNameDoesNotHoldUpAnAdministratorsEdit)
{
    if (IsWindows95Family())
        GTEST_SKIP() << "no namespaces, and no Global\\ names, on the Windows 95 family";
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_NE(insert, nullptr);
    test::SavedHostsFile saved;

    // The name the lock takes where there is no namespace: made first,
    // held, and closed to everyone else.
    Squatter squatter(kHostsLockGlobalName);
    ASSERT_TRUE(squatter.ok());
    ASSERT_EQ(OpenOnAnotherThread(kHostsLockGlobalName), static_cast<DWORD>(ERROR_ACCESS_DENIED))
        << "the squatter's DACL does not refuse others";
    {
        SCOPED_TRACE("Wine as it is: no namespace, and the squatter wins");
        test::SetHostsText(kBefore);
        test::KernelCalls calls(dll.get());
        ASSERT_TRUE(calls.ok());
        const DWORD begin = GetTickCount();
        EXPECT_EQ(test::CallPlanted(insert, "netmeld-gw"), (test::Outcome{0, ERROR_ACCESS_DENIED}));
        EXPECT_LT(GetTickCount() - begin, 5000u);
        // Wine lacks all but one of the namespace functions: none is called.
        EXPECT_EQ(LockCalls(calls), (Calls{kGlobalMutex, kOpenGlobalMutex}));
        EXPECT_EQ(test::HostsText(), kBefore);
    }
    {
        SCOPED_TRACE("the namespace runs: the edit goes ahead at once");
        test::SetHostsText(kBefore);
        test::KernelCalls calls(dll.get());
        ASSERT_TRUE(calls.ok());
        calls.privateNamespaces = true;
        const DWORD begin = GetTickCount();
        EXPECT_EQ(test::CallPlanted(insert, "netmeld-gw"), (test::Outcome{1, ERROR_SUCCESS}));
        EXPECT_LT(GetTickCount() - begin, 5000u) << "the edit waited for the squatter";
        EXPECT_EQ(LockCalls(calls), (Calls{kCreateBoundary, kAddAdministrators, kCreateNamespace,
                                           kDeleteBoundary, kPrivateMutex, kCloseNamespace}));
        // GENERIC_ALL for Administrators and SYSTEM, and no one else.
        EXPECT_EQ(calls.namespaceDacl,
                  (Calls{"allow S-1-5-32-544 10000000", "allow S-1-5-18 10000000"}));
        EXPECT_EQ(test::HostsText(), kAfter);
    }
}

TEST(HostsLockNamespace, WhereTheNamespaceCannotBeHadTheLockKeepsTodaysName)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_NE(insert, nullptr);
    const bool windows95 = IsWindows95Family();
    test::SavedHostsFile saved;

    const struct {
        const char* name;
        void (*arrange)(test::KernelCalls&);
        Calls lockCalls;  // on the Windows NT family
    } kCases[] = {
        // Wine 8 exports CreateBoundaryDescriptorW alone: nothing is called.
        {"WineItself", [](test::KernelCalls&) {}, {kGlobalMutex}},
        {"BeforeVista",
         [](test::KernelCalls& calls) {
             calls.privateNamespaces = true;
             calls.withoutFunctions = {"CreateBoundaryDescriptorW", "AddSIDToBoundaryDescriptor",
                                       "DeleteBoundaryDescriptor", "CreatePrivateNamespaceW",
                                       "OpenPrivateNamespaceW", "ClosePrivateNamespace"};
         },
         {kGlobalMutex}},
        // One function missing is as good as none.
        {"WithoutOpenPrivateNamespace",
         [](test::KernelCalls& calls) {
             calls.privateNamespaces = true;
             calls.withoutFunctions = {"OpenPrivateNamespaceW"};
         },
         {kGlobalMutex}},
        {"BoundaryRefused",
         [](test::KernelCalls& calls) {
             calls.privateNamespaces = true;
             calls.createBoundaryDescriptor = [](LPCWSTR, ULONG) { return Fails(ERROR_NOT_ENOUGH_MEMORY); };
         },
         {kCreateBoundary, kGlobalMutex}},
        {"AdministratorsSidRefused",
         [](test::KernelCalls& calls) {
             calls.privateNamespaces = true;
             calls.addSidToBoundaryDescriptor = [](HANDLE*, PSID) {
                 SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                 return FALSE;
             };
         },
         {kCreateBoundary, kAddAdministrators, kDeleteBoundary, kGlobalMutex}},
        // A caller outside the boundary: an installer that is not elevated.
        {"NotAnAdministrator",
         [](test::KernelCalls& calls) {
             calls.privateNamespaces = true;
             calls.createPrivateNamespace = [](LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR) {
                 return Fails(ERROR_ACCESS_DENIED);
             };
         },
         {kCreateBoundary, kAddAdministrators, kCreateNamespace, kDeleteBoundary, kGlobalMutex}},
        {"MadeByAnotherInstallerAndRefused",
         [](test::KernelCalls& calls) {
             calls.privateNamespaces = true;
             calls.createPrivateNamespace = [](LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR) {
                 return Fails(ERROR_ALREADY_EXISTS);
             };
             calls.openPrivateNamespace = [](LPVOID, LPCWSTR) { return Fails(ERROR_ACCESS_DENIED); };
         },
         {kCreateBoundary, kAddAdministrators, kCreateNamespace, kOpenNamespace, kDeleteBoundary,
          kGlobalMutex}},
        // Not a fallback: the namespace another installer made is opened.
        {"MadeByAnotherInstaller",
         [](test::KernelCalls& calls) {
             calls.privateNamespaces = true;
             calls.createPrivateNamespace = [](LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR) {
                 return Fails(ERROR_ALREADY_EXISTS);
             };
         },
         {kCreateBoundary, kAddAdministrators, kCreateNamespace, kOpenNamespace, kDeleteBoundary,
          kPrivateMutex, kCloseNamespace}},
    };
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::SetHostsText(kBefore);
        test::KernelCalls calls(dll.get());
        ASSERT_TRUE(calls.ok());
        entry.arrange(calls);

        EXPECT_EQ(test::CallPlanted(insert, "netmeld-gw"), (test::Outcome{1, ERROR_SUCCESS}));

        // Windows 95 has neither namespaces nor sessions: one plain name.
        EXPECT_EQ(LockCalls(calls), windows95 ? Calls{kPlainMutex} : entry.lockCalls);
        EXPECT_EQ(test::HostsText(), kAfter);
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
    }
}

// Inside the namespace only administrators make names, so a mutex there
// that cannot be made is the lock's own failure: the edit stops rather than
// take a name that a user could hold.
TEST(HostsLockNamespace, AMutexTheNamespaceRefusesStopsTheEdit)
{
    if (IsWindows95Family())
        GTEST_SKIP() << "no namespaces on the Windows 95 family";
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_NE(insert, nullptr);
    test::SavedHostsFile saved;
    test::SetHostsText(kBefore);
    test::KernelCalls calls(dll.get());
    ASSERT_TRUE(calls.ok());
    calls.privateNamespaces = true;
    calls.createMutex = [&calls](LPSECURITY_ATTRIBUTES security, BOOL owned, LPCSTR name) {
        return calls.CallsTo("CreateMutexA").back() == kPrivateMutex
                   ? Fails(ERROR_NOT_ENOUGH_MEMORY)
                   : calls.system().createMutex(security, owned, name);
    };

    EXPECT_EQ(test::CallPlanted(insert, "netmeld-gw"), (test::Outcome{0, ERROR_NOT_ENOUGH_MEMORY}));
    EXPECT_EQ(LockCalls(calls), (Calls{kCreateBoundary, kAddAdministrators, kCreateNamespace,
                                       kDeleteBoundary, kPrivateMutex, kCloseNamespace}));
    EXPECT_EQ(test::HostsText(), kBefore);
}

struct AbandonedLock {
    std::string name;
    HANDLE mutex = nullptr;
};

DWORD WINAPI TakeAndDie(void* parameter)
{
    auto* lock = static_cast<AbandonedLock*>(parameter);
    lock->mutex = CreateMutexA(nullptr, TRUE, lock->name.c_str());
    // Ends holding it: the handle stays open, its owner is gone.
    return lock->mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS ? 0 : 1;
}

TEST(HostsLockNamespace, ALockAbandonedInTheNamespaceIsTakenOver)
{
    if (IsWindows95Family())
        GTEST_SKIP() << "no namespaces on the Windows 95 family";
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_NE(insert, nullptr);
    test::SavedHostsFile saved;
    test::SetHostsText(kBefore);
    AbandonedLock abandoned{test::KernelCalls::PrivateMutexSystemName(kHostsLockPrivateName)};
    HANDLE thread = CreateThread(nullptr, 0, TakeAndDie, &abandoned, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    const UniqueHandle abandonedMutex(abandoned.mutex);
    ASSERT_EQ(exitCode, 0u);

    test::KernelCalls calls(dll.get());
    ASSERT_TRUE(calls.ok());
    calls.privateNamespaces = true;
    const DWORD begin = GetTickCount();
    EXPECT_EQ(test::CallPlanted(insert, "netmeld-gw"), (test::Outcome{1, ERROR_SUCCESS}));
    EXPECT_LT(GetTickCount() - begin, 5000u) << "waited for an owner that is gone";
    EXPECT_EQ(calls.Count("CreateMutexA"), 1);
    EXPECT_EQ(calls.CallsTo("CreateMutexA"), Calls{kPrivateMutex});
    EXPECT_EQ(test::HostsText(), kAfter);
}

}  // namespace
}  // namespace netprep
