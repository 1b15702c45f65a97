// Another program that holds the hosts file for a moment (a virus scanner, a
// hosts-file monitor) must not fail an edit, and one that keeps holding it
// must not hang one: a real holder process, through the finished DLL, in
// both families.
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);

constexpr char kBefore[] = "127.0.0.1 localhost\r\n";
constexpr char kInserted[] = "127.0.0.1\tbrief-hold\r\n127.0.0.1 localhost\r\n";

// file-holder holding `path` for `holdMs` ("open": no sharing; "lock": all
// bytes locked; "read": read without delete sharing); waits until it holds
// the file. The destructor waits for it to end, so the hosts file is free
// again before the fixture restores it.
class Holder {
public:
    Holder(const char* mode, const std::string& path, DWORD holdMs)
    {
        const std::string eventName =
            "netprep-test-file-holder-" + std::to_string(GetCurrentProcessId());
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
        const std::string program = test::ProgramDirectory() + "\\file-holder.exe";
        std::string commandLine = "\"" + program + "\" " + mode + " \"" + path + "\" " +
                                  std::to_string(holdMs) + " " + eventName;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (ready == nullptr || !CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr,
                                                FALSE, 0, nullptr, nullptr, &startup, &info)) {
            error_ = "cannot start " + program + ": error " + std::to_string(GetLastError());
        } else {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
            const HANDLE waits[] = {ready, process_};
            if (WaitForMultipleObjects(2, waits, FALSE, 30000) != WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(process_, &code);
                error_ = "file-holder did not take the file (exit code " + std::to_string(code) + ")";
            }
        }
        if (ready != nullptr)
            CloseHandle(ready);
    }
    ~Holder()
    {
        if (process_ != nullptr) {
            WaitForSingleObject(process_, 60000);
            CloseHandle(process_);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    const std::string& error() const { return error_; }

private:
    HANDLE process_ = nullptr;
    std::string error_;
};

TEST(HostsBriefHold, TheEditWaitsOutAShortHoldAndGivesUpOnALongOne)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_TRUE(insert);

    const struct {
        const char* name;
        const char* mode;
        DWORD holdMs;
        int expected;
        DWORD expectedError;
        DWORD leastElapsedMs;  // a call that failed at once would take milliseconds
    } kCases[] = {
        // Well within the edit's bound of 10 s.
        {"OpenedWithoutSharingForAMoment", "open", 1500, 1, ERROR_SUCCESS, 1000},
        // Windows refuses to read a locked range; Wine lets the read through,
        // so there the edit need not wait.
        {"LockedForAMoment", "lock", 1500, 1, ERROR_SUCCESS, 0},
        // Read with read and write sharing and no delete sharing, as a
        // scanner or a C reader holds it: no system renames over it while
        // it lasts (Windows' own codes for that are faked in HostsReplace).
        {"ReadWithoutDeleteSharingForAMoment", "read", 1500, 1, ERROR_SUCCESS, 1000},
        // Beyond it: the edit gives up, the file as it was.
        {"OpenedWithoutSharingTooLong", "open", 12000, 0, ERROR_SHARING_VIOLATION, 9000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test::SavedHostsFile saved;
        test::SetHostsText(kBefore);
        int result = -1;
        DWORD error = 0;
        DWORD elapsed = 0;
        {
            const Holder holder(c.mode, test::HostsPath(), c.holdMs);
            ASSERT_EQ(holder.error(), "");
            const DWORD start = GetTickCount();
            result = insert("brief-hold");
            error = GetLastError();
            elapsed = GetTickCount() - start;
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(error, c.expectedError);
        EXPECT_EQ(test::HostsText(), c.expected == 1 ? kInserted : kBefore);
        EXPECT_EQ(test::SideFilesIn(test::HostsFolder()).size(), 0u);
        EXPECT_GE(elapsed, c.leastElapsedMs);
    }
}

// Errors that waiting does not cure still fail at once.
TEST(HostsBriefHold, AReadOnlyHostsFileFailsWithoutWaiting)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_TRUE(insert);
    test::SavedHostsFile saved;
    test::SetHostsText(kBefore);
    ASSERT_TRUE(SetFileAttributesA(test::HostsPath().c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD start = GetTickCount();
    const int result = insert("brief-hold");
    const DWORD error = GetLastError();
    const DWORD elapsed = GetTickCount() - start;
    SetFileAttributesA(test::HostsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(result, 0);
    EXPECT_NE(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_NE(error, static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    EXPECT_EQ(test::HostsText(), kBefore);
    // Far below the 10 s a held file is waited for.
    EXPECT_LT(elapsed, 5000u);
}

}  // namespace
}  // namespace netprep
