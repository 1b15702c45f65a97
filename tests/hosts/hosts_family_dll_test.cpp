// What differs between the platform families, driven through the finished
// DLL: where the hosts file lives, how the edited file is put in place (one
// MoveFileExA that renames it over the hosts file on the NT family, whether
// the system has ReplaceFileA or not, as NT 4.0 has not; on Windows 95,
// which has no such rename, the old file is moved aside with MoveFileA
// first), and the default host name,
// which carries the TCP/IP domain on Windows 95 only. Built into both test
// programs; the harness runs the NT one under NT 4.0 and Wine's default
// version, the other under Windows 95.
#include "tests/hosts/hosts_fixture.h"
#include "tests/hosts/kernel_calls.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);

bool Windows95Family() { return (GetVersion() & 0x80000000u) != 0; }

// The calls that put the rewrite in place, in order.
std::vector<std::string> Replacement(const test::KernelCalls& calls)
{
    std::vector<std::string> found;
    for (const std::string& call : calls.calls)
        if (call.rfind("MoveFile", 0) == 0 || call.rfind("ReplaceFileA ", 0) == 0)
            found.push_back(call);
    return found;
}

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
    // One MoveFileExA replaces the file, flushed through to the disk.
    const std::string moveFileEx = "MoveFileExA HOSTSTMP.TMP HOSTS " +
                                   std::to_string(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    const std::vector<std::string> windows95Steps = {"MoveFileA HOSTS HOSTSOLD.TMP",
                                                     "MoveFileA HOSTSTMP.TMP HOSTS"};
    const struct {
        const char* name;
        std::optional<std::string> domain;
        std::string expectedName;
        bool withoutReplaceFile;  // as on Windows NT 4.0
    } kCases[] = {
        {"NoDomain", std::nullopt, computer, false},
        {"EmptyDomain", "", computer, false},
        {"Domain", "corp.example", windows95 ? computer + ".corp.example" : computer, false},
        {"NoReplaceFileInTheSystem", std::nullopt, computer, true},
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

        {
            test::KernelCalls calls(dll.get());
            ASSERT_TRUE(calls.ok());
            calls.withoutReplaceFile = c.withoutReplaceFile;
            EXPECT_EQ(insert(nullptr), 1);
            EXPECT_EQ(test::ReadFileBytes(hostsPath), "127.0.0.1\t" + c.expectedName + "\r\n" + before);
            // Windows 95: aside, then in (the old file is then deleted).
            // ReplaceFileA is never looked up: it renames in two steps on
            // some systems, and the name would stand missing between them.
            EXPECT_EQ(Replacement(calls), windows95 ? windows95Steps : std::vector<std::string>{moveFileEx});
            EXPECT_EQ(calls.Count("GetProcAddress"), 0);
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
