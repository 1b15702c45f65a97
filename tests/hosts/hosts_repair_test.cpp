// What the next edit makes of the files an edit leaves when it is ended
// half way through putting its rewrite in place, through the finished DLL:
// the hosts file moved aside with no rewrite in its place (Windows 95
// between its two renames, or an earlier release's ReplaceFileA that failed
// half way), the
// rewrite in place with the former file still aside, and a new hosts file
// that someone else made meanwhile. Built into both test programs.
#include "tests/hosts/hosts_fixture.h"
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
const std::optional<std::string> kNoFile = std::nullopt;

const std::string kBefore =
    "# the machine's own lines\r\n"
    "127.0.0.1 localhost\r\n"
    "127.0.0.1 server\r\n"
    "10.0.0.5 nas\n"
    "127.0.0.1 gw # old\r\n";
// What InsertHostName("gw") made of it.
const std::string kGwInserted =
    "127.0.0.1\tgw\r\n"
    "# the machine's own lines\r\n"
    "127.0.0.1 localhost\r\n"
    "127.0.0.1 server\r\n"
    "10.0.0.5 nas\r\n";
// What RemoveHostName("server") then makes of either.
const std::string kBeforeWithoutServer =
    "# the machine's own lines\r\n"
    "127.0.0.1 localhost\r\n"
    "10.0.0.5 nas\r\n"
    "127.0.0.1 gw # old\r\n";
const std::string kGwInsertedWithoutServer =
    "127.0.0.1\tgw\r\n"
    "# the machine's own lines\r\n"
    "127.0.0.1 localhost\r\n"
    "10.0.0.5 nas\r\n";

std::optional<std::string> BytesOf(const std::string& path)
{
    bool exists = false;
    const std::string bytes = test::ReadFileBytes(path, &exists);
    return exists ? std::optional<std::string>(bytes) : kNoFile;
}

void SetFile(const std::string& path, const std::optional<std::string>& bytes, DWORD attributes)
{
    test::RemoveFile(path);
    if (!bytes)
        return;
    test::WriteFileBytes(path, *bytes);
    if (attributes != 0)
        SetFileAttributesA(path.c_str(), attributes);
}

// Former hosts files kept under a unique name, with their bytes.
std::vector<std::string> KeptFormerFiles()
{
    std::vector<std::string> kept;
    for (const std::string& name : test::SideFilesIn(test::HostsFolder()))
        if (name != "HOSTSOLD.TMP")
            kept.push_back(test::ReadFileBytes(test::HostsFolder() + "\\" + name));
    return kept;
}

TEST(HostsRepair, NextEditSettlesWhatAnEditEndedHalfWayLeft)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto remove = dll.Export<Export>("RemoveHostName");
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_TRUE(remove && insert);
    const DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const std::string markTail = "\x1A\r\n# after an old end-of-file mark\r\n";
    const std::string kUtf8Mark = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::optional<std::string> hosts;  // what the ended edit left
        std::optional<std::string> aside;
        DWORD asideAttributes;
        std::optional<std::string> temp;
        Export call;  // with "server"
        int result;
        std::optional<std::string> after;
        std::vector<std::string> kept;  // former hosts files kept aside
    } kCases[] = {
        // Ended between its two renames: the caller never learnt of success,
        // so the edit is undone and the next one goes ahead.
        {"HostsFileAsideAndNoneInPlace", kNoFile, kBefore, 0, kGwInserted, remove, 1,
         kBeforeWithoutServer, {}},
        {"HostsFileAsideAndHalfARewriteBeside", kNoFile, kBefore, 0, kGwInserted.substr(0, 30), insert,
         1, "127.0.0.1\tserver\r\n" + kBeforeWithoutServer, {}},
        {"HiddenSystemHostsFileAside", kNoFile, kBefore, kHiddenSystem, std::string(), remove, 1,
         kBeforeWithoutServer, {}},
        // Ended after the rewrite took the hosts file's name: the former
        // file aside is provably what it was made from, and goes.
        {"RewriteInPlaceFormerFileAside", kGwInserted, kBefore, 0, kNoFile, remove, 1,
         kGwInsertedWithoutServer, {}},
        {"ReadOnlyFormerFileAside", kGwInserted, kBefore, FILE_ATTRIBUTE_READONLY, kNoFile, remove, 1,
         kGwInsertedWithoutServer, {}},
        {"RewriteOfAFileWithAnEndOfFileMark", kGwInserted + markTail, kBefore + markTail, 0, kNoFile,
         remove, 1, kGwInsertedWithoutServer + markTail, {}},
        {"RemovalThatDroppedNothingInPlace", kBefore, kBefore, 0, kNoFile, remove, 1,
         kBeforeWithoutServer, {}},
        {"RewriteOfAFileWithAUtf8Mark", kUtf8Mark + kGwInserted, kUtf8Mark + kBefore, 0, kNoFile,
         remove, 1, kUtf8Mark + kGwInsertedWithoutServer, {}},
        // Someone else made a new hosts file meanwhile: the one aside holds
        // lines found nowhere else, so it is kept, under a name of its own.
        {"NewHostsFileInPlaceOldOneAside", std::string("127.0.0.1 localhost\r\n127.0.0.1 server\r\n"),
         kBefore, 0, kNoFile, remove, 1, std::string("127.0.0.1 localhost\r\n"), {kBefore}},
        {"RewriteThatLostAnOrdinaryLine", kGwInserted.substr(0, kGwInserted.size() - 14), kBefore, 0,
         kNoFile, remove, 1, "127.0.0.1\tgw\r\n# the machine's own lines\r\n127.0.0.1 localhost\r\n",
         {kBefore}},
    };
    test::SavedHostsFile saved;
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        test::RemoveLeftovers();
        SetFile(test::HostsPath(), entry.hosts, 0);
        SetFile(test::AsideHostsPath(), entry.aside, entry.asideAttributes);
        SetFile(test::TempHostsPath(), entry.temp, 0);

        EXPECT_EQ(entry.call("server"), entry.result);

        EXPECT_EQ(BytesOf(test::HostsPath()), entry.after);
        EXPECT_FALSE(test::FileExists(test::AsideHostsPath()));
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        EXPECT_EQ(KeptFormerFiles(), entry.kept);
        if (entry.asideAttributes == kHiddenSystem && !entry.hosts) {
            EXPECT_EQ(GetFileAttributesA(test::HostsPath().c_str()) & kHiddenSystem, kHiddenSystem)
                << "the hosts file put back lost its attributes";
        }
    }
    test::RemoveLeftovers();
}

// A former hosts file that the repair keeps may be the only copy of
// someone's lines: it does not stay hidden, and the support log names it.
TEST(HostsRepair, AKeptFormerFileIsVisibleAndNamedInTheSupportLog)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(remove);
    const std::string log = test::ScratchDirectory("HostsRepairLog") + "\\support.log";
    test::RemoveFile(log);
    test::SavedHostsFile saved;
    SetFile(test::HostsPath(), std::string("127.0.0.1 localhost\r\n"), 0);
    SetFile(test::AsideHostsPath(), kBefore, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(SetEnvironmentVariableA("NETPREP_LOG", log.c_str()));

    remove("server");

    SetEnvironmentVariableA("NETPREP_LOG", nullptr);
    ASSERT_EQ(KeptFormerFiles(), std::vector<std::string>{kBefore});
    std::string keptName;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((test::HostsFolder() + "\\hst*.tmp").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    keptName = found.cFileName;
    FindClose(search);
    const std::string kept = test::HostsFolder() + "\\" + keptName;
    EXPECT_EQ(GetFileAttributesA(kept.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u);
    const std::string logged = test::ReadFileBytes(log);
    EXPECT_NE(logged.find(keptName), std::string::npos) << logged;
    test::RemoveLeftovers();
    test::RemoveFile(log);
}

TEST(HostsRepair, FileUnderTheAsideNameThatCannotBeSettledStopsTheEdit)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_NE(remove, nullptr);
    test::SavedHostsFile saved;
    test::SetHostsText(kBefore);
    // A folder by that name is nobody's hosts file, and cannot be moved
    // out of the way as one.
    ASSERT_TRUE(CreateDirectoryA(test::AsideHostsPath().c_str(), nullptr));

    EXPECT_EQ(remove("server"), 0);

    EXPECT_EQ(test::HostsText(), kBefore);
    EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
    RemoveDirectoryA(test::AsideHostsPath().c_str());
}

}  // namespace
}  // namespace netprep
