// What differs between the platform families, driven through the finished
// DLL: where the hosts file lives, how the edited file is put in place (one
// MoveFileExA on the NT family; on Windows 95, which has no working
// MoveFileExA, the old file is moved aside with MoveFileA first), and the
// default host name, which carries the TCP/IP domain on Windows 95 only.
// Built into both test programs; the harness runs the NT one under NT 4.0
// and Wine's default version, the other under Windows 95.
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/files.h"
#include "tests/support/message_boxes.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);
using MoveFileExAFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);

bool Windows95Family() { return (GetVersion() & 0x80000000u) != 0; }

// Counts the moves the DLL makes, each passed on to the system. MoveFileA
// is imported; MoveFileExA may be imported or looked up at run time (Windows
// 95 has only a stub of it), so the DLL's GetProcAddress is intercepted too
// and hands out the counting one.
class MoveCounter {
public:
    explicit MoveCounter(HMODULE dll) : dll_(dll)
    {
        g_counter = this;
        moveFile_ = reinterpret_cast<decltype(&MoveFileA)>(test::PatchImport(
            dll_, "KERNEL32.dll", "MoveFileA", reinterpret_cast<void*>(&CountMoveFile)));
        getProcAddress_ = reinterpret_cast<decltype(&GetProcAddress)>(test::PatchImport(
            dll_, "KERNEL32.dll", "GetProcAddress", reinterpret_cast<void*>(&HandOut)));
        moveFileEx_ = reinterpret_cast<MoveFileExAFunction>(test::PatchImport(
            dll_, "KERNEL32.dll", "MoveFileExA", reinterpret_cast<void*>(&CountMoveFileEx)));
        importsMoveFileEx_ = moveFileEx_ != nullptr;
        EXPECT_NE(moveFile_, nullptr) << "netprep.dll does not import MoveFileA";
        EXPECT_NE(getProcAddress_, nullptr) << "netprep.dll does not import GetProcAddress";
    }
    ~MoveCounter()
    {
        if (moveFile_ != nullptr)
            test::PatchImport(dll_, "KERNEL32.dll", "MoveFileA",
                              reinterpret_cast<void*>(moveFile_));
        if (getProcAddress_ != nullptr)
            test::PatchImport(dll_, "KERNEL32.dll", "GetProcAddress",
                              reinterpret_cast<void*>(getProcAddress_));
        if (importsMoveFileEx_)
            test::PatchImport(dll_, "KERNEL32.dll", "MoveFileExA",
                              reinterpret_cast<void*>(moveFileEx_));
        g_counter = nullptr;
    }
    MoveCounter(const MoveCounter&) = delete;
    MoveCounter& operator=(const MoveCounter&) = delete;

    int moveFileCalls = 0;
    int moveFileExCalls = 0;
    DWORD moveFileExFlags = 0;

private:
    static BOOL WINAPI CountMoveFile(LPCSTR from, LPCSTR to)
    {
        ++g_counter->moveFileCalls;
        return g_counter->moveFile_(from, to);
    }
    static BOOL WINAPI CountMoveFileEx(LPCSTR from, LPCSTR to, DWORD flags)
    {
        ++g_counter->moveFileExCalls;
        g_counter->moveFileExFlags = flags;
        return g_counter->moveFileEx_(from, to, flags);
    }
    static FARPROC WINAPI HandOut(HMODULE module, LPCSTR name)
    {
        const FARPROC found = g_counter->getProcAddress_(module, name);
        if (found == nullptr || IS_INTRESOURCE(name) || strcmp(name, "MoveFileExA") != 0)
            return found;
        g_counter->moveFileEx_ = reinterpret_cast<MoveFileExAFunction>(found);
        return reinterpret_cast<FARPROC>(&CountMoveFileEx);
    }

    static MoveCounter* g_counter;
    HMODULE dll_;
    decltype(&MoveFileA) moveFile_ = nullptr;
    decltype(&GetProcAddress) getProcAddress_ = nullptr;
    MoveFileExAFunction moveFileEx_ = nullptr;
    bool importsMoveFileEx_ = false;
};

MoveCounter* MoveCounter::g_counter = nullptr;

TEST(HostsFamilyThroughTheDll, DefaultNameInTheFamilysHostsFileReplacedTheFamilysWay)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(insert && remove);

    const bool windows95 = Windows95Family();
    // Spelled out here rather than taken from the fixture, which follows the
    // same rule as the library.
    const std::string windows = test::WindowsDirectory();
    const std::string ntPath = windows + "\\SYSTEM32\\DRIVERS\\ETC\\HOSTS";
    const std::string windows95Path = windows + "\\HOSTS";
    const std::string hostsPath = windows95 ? windows95Path : ntPath;
    const std::string otherPath = windows95 ? ntPath : windows95Path;
    ASSERT_EQ(hostsPath, test::HostsPath());

    const std::string computer = test::ComputerName();
    ASSERT_FALSE(computer.empty());
    const struct {
        const char* name;
        std::optional<std::string> domain;
        std::string expectedName;
    } kCases[] = {
        {"NoDomain", std::nullopt, computer},
        {"EmptyDomain", "", computer},
        {"Domain", "corp.example", windows95 ? computer + ".corp.example" : computer},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test::SavedHostsFile saved;
        test::DomainValue domain(c.domain);
        const std::string before = "127.0.0.1 localhost\r\n";
        test::SetHostsText(before);
        // The other family's place: a file there must stay as it is.
        bool otherExists = false;
        const std::string otherBefore = test::ReadFileBytes(otherPath, &otherExists);

        MoveCounter moves(dll.get());
        EXPECT_EQ(insert(nullptr), 1);
        EXPECT_EQ(test::ReadFileBytes(hostsPath), "127.0.0.1\t" + c.expectedName + "\r\n" + before);
        if (windows95) {
            // Aside, then in (the old file is then deleted).
            EXPECT_EQ(moves.moveFileExCalls, 0);
            EXPECT_GE(moves.moveFileCalls, 2);
        } else {
            EXPECT_EQ(moves.moveFileCalls, 0);
            EXPECT_GE(moves.moveFileExCalls, 1);
            EXPECT_EQ(moves.moveFileExFlags & MOVEFILE_REPLACE_EXISTING,
                      static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING));
        }
        EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});

        EXPECT_EQ(remove(""), 1);
        EXPECT_EQ(test::ReadFileBytes(hostsPath), before);

        bool otherStillExists = false;
        EXPECT_EQ(test::ReadFileBytes(otherPath, &otherStillExists), otherBefore);
        EXPECT_EQ(otherStillExists, otherExists);
    }
}

}  // namespace
}  // namespace netprep
