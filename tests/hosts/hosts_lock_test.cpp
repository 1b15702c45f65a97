// The hosts file lock against a holder in the same process: a thread of the
// test holds it, as another installer would, and lets go or dies holding
// it. Built into both test programs, whose families name the lock apart.
#include "frame/handles.h"
#include "frame/platform_family.h"
#include "hosts/hosts_edit.h"
#include "hosts/hosts_lock.h"
#include "tests/hosts/hosts_fixture.h"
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
    EXPECT_FALSE(InsertLoopbackLine("server", kShortWaitMs));
    bool dropped = false;
    EXPECT_EQ(RemoveLoopbackLines("server", kShortWaitMs, &dropped), Rewrite::kFailed);
    EXPECT_GE(GetTickCount() - begin, 2 * kShortWaitMs - 50) << "an edit did not wait";

    EXPECT_EQ(test::HostsText(), kBefore);
    EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
    EXPECT_FALSE(dropped);

    holder.Release();
    EXPECT_TRUE(InsertLoopbackLine("server", kShortWaitMs));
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

}  // namespace
}  // namespace netprep
