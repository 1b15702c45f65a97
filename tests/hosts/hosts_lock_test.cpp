// The hosts file lock against a holder in the same process: a thread of the
// test holds it, as another installer would, and lets go or dies holding
// it; and the lock's own system calls refused, as another account's mutex
// or a system without the global namespace refuses them, through the
// finished DLL's imports. Built into both test programs, whose families
// name the lock apart.
#include "frame/handles.h"
#include "frame/platform_family.h"
#include "hosts/hosts_edit.h"
#include "hosts/hosts_lock.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/hosts/kernel_calls.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);

const std::string kBefore = "127.0.0.1 localhost\r\n127.0.0.1 server\r\n# kept\r\n";
constexpr DWORD kShortWaitMs = 300;

// Takes the lock on a thread of its own and keeps it until it goes, or,
// when abandoning, lets the thread end while it holds the lock.
class LockHolder {
public:
    explicit LockHolder(bool abandon) : abandon_(abandon)
    {
        mutex_.reset(CreateMutexA(nullptr, FALSE,
                                  IsWindows95Family() ? kHostsLockName : kHostsLockGlobalName));
        held_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        release_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        thread_.reset(CreateThread(nullptr, 0, Hold, this, 0, nullptr));
        ok_ = mutex_ && thread_ && WaitForSingleObject(held_.get(), 10000) == WAIT_OBJECT_0;
        if (abandon_)
            ok_ = ok_ && WaitForSingleObject(thread_.get(), 10000) == WAIT_OBJECT_0;
    }
    ~LockHolder()
    {
        SetEvent(release_.get());
        WaitForSingleObject(thread_.get(), 10000);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool ok() const { return ok_; }
    void Release()
    {
        SetEvent(release_.get());
        WaitForSingleObject(thread_.get(), 10000);
    }

private:
    static DWORD WINAPI Hold(void* parameter)
    {
        auto* self = static_cast<LockHolder*>(parameter);
        if (WaitForSingleObject(self->mutex_.get(), 10000) != WAIT_OBJECT_0)
            return 1;
        SetEvent(self->held_.get());
        if (self->abandon_)
            return 0;
        WaitForSingleObject(self->release_.get(), INFINITE);
        ReleaseMutex(self->mutex_.get());
        return 0;
    }

    bool abandon_;
    bool ok_ = false;
    UniqueHandle mutex_;
    UniqueHandle held_;
    UniqueHandle release_;
    UniqueHandle thread_;
};

TEST(HostsLock, EditGivesUpWhileAnotherHoldsTheLockAndLeavesTheFileAlone)
{
    test::SavedHostsFile saved;
    test::SetHostsText(kBefore);
    LockHolder holder(false);
    ASSERT_TRUE(holder.ok());

    const DWORD begin = GetTickCount();
    EXPECT_EQ(InsertLoopbackLine("server", 0, kShortWaitMs), static_cast<DWORD>(WAIT_TIMEOUT));
    bool dropped = false;
    EXPECT_EQ(RemoveLoopbackLines("server", 0, kShortWaitMs, &dropped), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(GetTickCount() - begin, 2 * kShortWaitMs - 50) << "an edit did not wait";

    EXPECT_EQ(test::HostsText(), kBefore);
    EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
    EXPECT_FALSE(dropped);

    holder.Release();
    EXPECT_EQ(InsertLoopbackLine("server", 0, kShortWaitMs), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(test::HostsText(), "127.0.0.1\tserver\r\n127.0.0.1 localhost\r\n# kept\r\n");
}

TEST(HostsLock, LockLeftByAnInstallerThatDiedIsTakenOver)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(insert != nullptr && remove != nullptr);
    {
        test::SavedHostsFile saved;
        test::SetHostsText(kBefore);
        LockHolder holder(true);
        ASSERT_TRUE(holder.ok());

        const DWORD begin = GetTickCount();
        EXPECT_EQ(insert("netmeld-gw"), 1);
        EXPECT_EQ(remove("server"), 1);
        EXPECT_LT(GetTickCount() - begin, 5000u) << "the edits waited for a lock nobody holds";
        EXPECT_EQ(test::HostsText(), "127.0.0.1\tnetmeld-gw\r\n127.0.0.1 localhost\r\n# kept\r\n");
    }
}

DWORD WINAPI ReleaseAfterAShortWait(void* holder)
{
    Sleep(kShortWaitMs);
    static_cast<LockHolder*>(holder)->Release();
    return 0;
}

const char* OwnLockName() { return IsWindows95Family() ? kHostsLockName : kHostsLockGlobalName; }

TEST(HostsLock, ExistingLockOfAnotherAccountIsOpenedToWaitAndReleaseOnly)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_NE(insert, nullptr);
    test::SavedHostsFile saved;
    test::SetHostsText(kBefore);
    // Held by a thread of the test, as another installer would hold it.
    LockHolder holder(false);
    ASSERT_TRUE(holder.ok());
    test::KernelCalls calls(dll.get());
    ASSERT_TRUE(calls.ok());
    // The mutex grants this account less than full access.
    calls.createMutex = [](LPSECURITY_ATTRIBUTES, BOOL, LPCSTR) -> HANDLE {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    };
    // It waits its turn rather than give up at once.
    HANDLE releaser = CreateThread(nullptr, 0, ReleaseAfterAShortWait, &holder, 0, nullptr);
    ASSERT_NE(releaser, nullptr);

    EXPECT_EQ(insert("netmeld-gw"), 1);

    WaitForSingleObject(releaser, 10000);
    CloseHandle(releaser);
    const std::string access = "100001";  // SYNCHRONIZE | MUTEX_MODIFY_STATE
    EXPECT_EQ(calls.CallsTo("OpenMutexA"), std::vector<std::string>{"OpenMutexA " + access + " " + OwnLockName()});
    EXPECT_EQ(test::HostsText(), "127.0.0.1\tnetmeld-gw\r\n" + kBefore);
}

TEST(HostsLock, SessionNameOnlyWhereTheSystemHasNoGlobalNamespace)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_NE(insert, nullptr);
    const bool windows95 = IsWindows95Family();
    const std::string global = std::string("CreateMutexA ") + kHostsLockGlobalName;
    const std::string plain = std::string("CreateMutexA ") + kHostsLockName;
    const struct {
        const char* name;
        DWORD error;            // what creating the global name answers
        bool openRefusedToo;    // after ERROR_ACCESS_DENIED
        int result;
        std::vector<std::string> tried;  // on the NT family
    } kCases[] = {
        // What Windows NT 4.0 answers: its one namespace serves the machine.
        {"PathNotFound", ERROR_PATH_NOT_FOUND, false, 1, {global, plain}},
        {"BadPathName", ERROR_BAD_PATHNAME, false, 1, {global, plain}},
        // Anything else means a lock that installers in other sessions
        // use: going on without it, or with another, would not be safe.
        {"InvalidName", ERROR_INVALID_NAME, false, 0, {global}},
        {"NoMemory", ERROR_NOT_ENOUGH_MEMORY, false, 0, {global}},
        {"InvalidHandle", ERROR_INVALID_HANDLE, false, 0, {global}},
        {"AccessDeniedAndOpenRefused", ERROR_ACCESS_DENIED, true, 0, {global}},
    };
    test::SavedHostsFile saved;
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::SetHostsText(kBefore);
        int result = -1;
        test::KernelCalls calls(dll.get());
        ASSERT_TRUE(calls.ok());
        // Only the name the family tries first is refused.
        const std::string refused = windows95 ? kHostsLockName : kHostsLockGlobalName;
        calls.createMutex = [&calls, &refused, &entry](LPSECURITY_ATTRIBUTES security, BOOL owned,
                                                       LPCSTR name) -> HANDLE {
            if (refused != name)
                return calls.system().createMutex(security, owned, name);
            SetLastError(entry.error);
            return nullptr;
        };
        calls.openMutex = [&calls, &entry](DWORD access, BOOL inherit, LPCSTR name) -> HANDLE {
            if (!entry.openRefusedToo)
                return calls.system().openMutex(access, inherit, name);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        };

        result = insert("netmeld-gw");

        // Windows 95 has one name only: any refusal of it stops the edit.
        EXPECT_EQ(result, windows95 ? 0 : entry.result);
        EXPECT_EQ(calls.CallsTo("CreateMutexA"), windows95 ? std::vector<std::string>{plain} : entry.tried);
        EXPECT_EQ(test::HostsText(), result == 1 ? "127.0.0.1\tnetmeld-gw\r\n" + kBefore : kBefore);
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
    }
}

// An installer action that holds the lock over its own copy of the hosts
// file edits under that hold. The edit here runs on a second thread, so a
// second lock would wait out the export's 30 seconds and fail; each call
// must answer at once, as the export does.
struct HeldEdit {
    const HostsPaths* paths;
    const HostsFileLock* lock;
    bool insert;
    const char* name;
    int result = -1;
    DWORD code = 0;
};

DWORD WINAPI EditUnderHeldLock(void* parameter)
{
    auto* edit = static_cast<HeldEdit*>(parameter);
    edit->result = edit->insert ? InsertHostNameUnderLock(*edit->paths, *edit->lock, edit->name, 0)
                                : RemoveHostNameUnderLock(*edit->paths, *edit->lock, edit->name, 0);
    edit->code = GetLastError();
    return 0;
}

TEST(HostsLock, EditUnderTheCallersHoldTakesNoSecondLockAndAnswersAsTheExport)
{
    test::SavedHostsFile saved;
    test::SetHostsText(kBefore);
    HostsPaths paths;
    ASSERT_EQ(FormHostsPaths(&paths), static_cast<DWORD>(ERROR_SUCCESS));
    const HostsFileLock lock(kShortWaitMs);
    ASSERT_TRUE(lock.held());

    const std::string inserted = "127.0.0.1\tgw\r\n127.0.0.1 localhost\r\n127.0.0.1 server\r\n# kept\r\n";
    const std::string removed = "127.0.0.1\tgw\r\n127.0.0.1 localhost\r\n# kept\r\n";
    const struct {
        bool insert;
        const char* name;
        int result;
        DWORD code;
        const std::string& after;
    } cases[] = {
        {true, "gw", 1, ERROR_SUCCESS, inserted},
        {true, "gw", 1, ERROR_SUCCESS, inserted},  // in place already: not written
        {false, "server", 1, ERROR_SUCCESS, removed},
        {false, "server", 0, ERROR_SUCCESS, removed},
        {true, "bad\x01name", 0, ERROR_INVALID_NAME, removed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.insert ? "insert " : "remove ") + c.name);
        HeldEdit edit{&paths, &lock, c.insert, c.name};
        UniqueHandle thread(CreateThread(nullptr, 0, EditUnderHeldLock, &edit, 0, nullptr));
        ASSERT_TRUE(thread);
        const DWORD waited = WaitForSingleObject(thread.get(), 10000);
        if (waited != WAIT_OBJECT_0)
            WaitForSingleObject(thread.get(), 60000);  // the edit's own wait ends first
        ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the edit waited for the lock its caller holds";
        EXPECT_EQ(edit.result, c.result);
        EXPECT_EQ(edit.code, c.code);
        EXPECT_EQ(test::HostsText(), c.after);
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
    }
}

}  // namespace
}  // namespace netprep
