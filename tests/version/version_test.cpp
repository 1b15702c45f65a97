// The version file and the installed version under the set-up key, each test
// writing its own file and value and removing them afterwards.
#include "frame/handles.h"
#include "include/netprep.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/registry_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace netprep {
namespace {

// Each test deletes this whole key before and after, so a row starts with no installed value
// unless it writes one.
constexpr const char* kSetupKey = "SOFTWARE\\Quillmere\\Setup";
constexpr size_t kVersionSize = 512;

using namespace std::string_literals;

// Each test gets its own version.txt in a scratch folder named after the running test, so tests
// never share a file.
class VersionTest : public testing::Test {
protected:
    VersionTest()
        : versionFile_(test::ScratchDirectory(
                           testing::UnitTest::GetInstance()->current_test_info()->name()) +
                       "\\version.txt")
    {
        test::DeleteKeyTree(kSetupKey);
    }

    ~VersionTest() override
    {
        // The set-up key goes first, since RegDeleteKeyA fails on a key that still has subkeys.
        test::DeleteKeyTree(kSetupKey);
        // Only while nothing else lives under the maker's key.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillmere");
        test::RemoveFile(versionFile_);
    }

    void WriteVersionFile(const std::string& bytes) { test::WriteFileBytes(versionFile_, bytes); }

    const std::string versionFile_;
};

// A destination larger than the export's 512 bytes, so a write past them
// shows.
struct Destination {
    Destination() { memset(bytes, '#', sizeof bytes); }
    // True when every byte from offset to the end still holds the fill; offset 0 asks that nothing
    // was written at all.
    bool UntouchedFrom(size_t offset) const
    {
        for (size_t i = offset; i < sizeof bytes; ++i)
            if (bytes[i] != '#')
                return false;
        return true;
    }
    char bytes[kVersionSize + 64];
};

TEST_F(VersionTest, VersionStringIsTheFirstLineReadAsText)
{
    // 600 characters, more than the 512-byte destination, for the row that must be cut to 511.
    const std::string longLine(600, '7');
    const struct {
        const char* name;
        std::string file;
        int expected;
        std::string version;
    } cases[] = {
        {"CR LF ends the line", "1.2.3\r\n2.0\r\n", 1, "1.2.3"},
        {"LF ends the line", "1.2.3\n2.0\n", 1, "1.2.3"},
        {"no line end", "1.2.3", 1, "1.2.3"},
        {"a CR without LF stays", "1.2\r3\r\n", 1, "1.2\r3"},
        {"empty first line", "\r\n1.0\r\n", 1, ""},
        {"a zero byte ends the string", "1.0\0x\r\n"s, 1, "1.0"},
        {"0x1A ends the file", "1.0\x1a" "9\r\n", 1, "1.0"},
        {"511 characters", longLine.substr(0, 511) + "\r\n", 1, longLine.substr(0, 511)},
        {"longer than 511 characters", longLine + "\r\n", 1, longLine.substr(0, 511)},
        {"empty file", "", 0, ""},
        {"0x1A first", "\x1a" "1.0\r\n", 0, ""},
    };
    // A fresh Destination per row, so each row's check sees only that row's write.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteVersionFile(c.file);
        Destination destination;
        EXPECT_EQ(GetVersionFromVersionFile(destination.bytes, versionFile_.c_str()), c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(std::string(destination.bytes), c.version);
            // The string and its zero byte may be written, nothing beyond: for "1.2.3" bytes 0 to
            // 5, so '#' from 6 on; the 511-character row ends at byte 511 and leaves only the 64
            // spare bytes.
            EXPECT_TRUE(destination.UntouchedFrom(c.version.size() + 1));
        } else {
            EXPECT_TRUE(destination.UntouchedFrom(0)) << "left as it was";
        }
    }
}

TEST_F(VersionTest, UnreadableVersionFileLeavesTheDestinationAsItWas)
{
    // A path that exists but names a folder, not a file.
    const std::string folder = test::ScratchDirectory("UnreadableVersionFile-folder");
    const std::string missing = versionFile_ + ".missing";
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"missing file", missing.c_str()},
        {"a folder", folder.c_str()},
        {"null path", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Destination destination;
        EXPECT_EQ(GetVersionFromVersionFile(destination.bytes, c.path), 0);
        EXPECT_TRUE(destination.UntouchedFrom(0));
    }

    WriteVersionFile("1.0\r\n");
    // Even with a readable file, a null destination gives 0.
    EXPECT_EQ(GetVersionFromVersionFile(nullptr, versionFile_.c_str()), 0);
}

TEST_F(VersionTest, ReadsAVersionFileThatAnotherProgramHoldsOpenForWriting)
{
    WriteVersionFile("4.2\r\n");
    // While this handle holds write access, a later open for reading succeeds only if it also
    // shares writing, so the reads below show that the export's own open allows it.
    UniqueFile writer(CreateFileA(versionFile_.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    test::SetStringValue(kSetupKey, "Version", "4.3");

    Destination destination;
    EXPECT_EQ(GetVersionFromVersionFile(destination.bytes, versionFile_.c_str()), 1);
    EXPECT_STREQ(destination.bytes, "4.2");
    // Installed "4.3" against the file's "4.2": '3' beats '2' at the last character.
    EXPECT_EQ(NewerVersionInstalled("Version", versionFile_.c_str()), 1);
}

// Bytes are compared as signed char: "1.9" beats "1.10" since '9' (0x39) beats '1' (0x31) at index
// 2, "10.0" loses to "9.0" at index 0, and 0xE9 as signed is -23, below 'a' at 97.
TEST_F(VersionTest, InstalledVersionIsComparedAsSignedCharacters)
{
    const struct {
        const char* name;
        const char* installed;
        const char* version;
        int expected;
    } cases[] = {
        {"later fifth character", "1.0.3", "1.0.1", 1},
        {"earlier fifth character", "1.0.1", "1.0.3", 0},
        {"equal strings", "1.0.1", "1.0.1", 0},
        {"characters, not numbers: 1.9 after 1.10", "1.9", "1.10", 1},
        {"characters, not numbers: 1.10 before 1.9", "1.10", "1.9", 0},
        {"10.0 before 9.0", "10.0", "9.0", 0},
        {"installed string longer", "1.0.1", "1.0", 1},
        {"version string longer", "1.0", "1.0.1", 0},
        {"case counts", "1.0B", "1.0b", 0},
        {"a trailing blank makes it longer", "1.0 ", "1.0", 1},
        {"the empty string sorts first", "2.0", "", 1},
        {"0xE9 is negative and sorts before 'a'", "1.0a", "1.0\xe9", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is overwritten each row; the key stays for the whole loop.
        test::SetStringValue(kSetupKey, "Version", c.installed);
        WriteVersionFile(c.version + "\r\n"s);
        EXPECT_EQ(NewerVersionInstalled("Version", versionFile_.c_str()), c.expected);
    }
}

TEST_F(VersionTest, InstalledVersionValueAsStored)
{
    const std::string longest(511, 'b');  // 512 bytes with its zero byte
    // 513 bytes with its zero byte, one more than the 512 the export reads; though '9' beats '1',
    // the row expects 0, so an oversized value counts as unreadable.
    const std::string tooLong(512, '9');
    // Fills all 512 bytes with no room for a zero byte; all 512 count, so it is newer than the
    // file's 511 of them.
    const std::string fullBuffer(512, '2');
    // Stored in little-endian order as 31 00 00 00, the character '1' followed by zero bytes.
    const DWORD number = 0x31;
    const struct {
        const char* name;
        const char* valueName;  // read by the export; "Version" holds the data
        DWORD type;
        std::string data;
        const char* version;
        int expected;
    } cases[] = {
        {"no such value", "Missing", REG_SZ, "2.0\0"s, "1.0", 0},
        {"no data", "Version", REG_SZ, "", "", 0},
        {"the empty string", "Version", REG_SZ, "\0"s, "", 0},
        {"511 characters fit", "Version", REG_SZ, longest + '\0', "a", 1},
        {"more than 512 bytes", "Version", REG_SZ, tooLong + '\0', "1", 0},
        {"number 0x31 reads as '1', newer", "Version", REG_DWORD,
         std::string(reinterpret_cast<const char*>(&number), 4), "0.9", 1},
        {"number 0x31 reads as '1', equal", "Version", REG_DWORD,
         std::string(reinterpret_cast<const char*>(&number), 4), "1", 0},
        {"string stored without its zero byte", "Version", REG_SZ, "1.5", "1.5", 0},
        {"binary data without a zero byte, equal", "Version", REG_BINARY, "1.5", "1.5", 0},
        {"binary data without a zero byte, newer", "Version", REG_BINARY, "1.5", "1.4", 1},
        {"512 bytes without a zero byte", "Version", REG_BINARY, fullBuffer,
         fullBuffer.c_str() + 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared every row so each type and size is stored afresh.
        test::DeleteKeyTree(kSetupKey);
        // The data always goes under "Version"; the row's valueName decides what is read, so
        // "Missing" finds nothing.
        test::SetValue(kSetupKey, "Version", c.type, c.data.data(),
                       static_cast<DWORD>(c.data.size()));
        WriteVersionFile(c.version + "\r\n"s);
        EXPECT_EQ(NewerVersionInstalled(c.valueName, versionFile_.c_str()), c.expected);
    }
}

TEST_F(VersionTest, NewerVersionInstalledIsZeroWhenEitherSideCannotBeRead)
{
    WriteVersionFile("1.0\r\n");
    // The fixture removed the key, so there is no installed value yet.
    EXPECT_EQ(NewerVersionInstalled("Version", versionFile_.c_str()), 0) << "no set-up key";

    test::SetStringValue(kSetupKey, "Version", "2.0");
    // With the value in place the answer is 1, so each 0 below comes from its own fault alone.
    ASSERT_EQ(NewerVersionInstalled("Version", versionFile_.c_str()), 1);
    {
        // The block ends readOnly's life before the remaining rows run.
        test::ReadOnlyKey readOnly(kSetupKey);
        EXPECT_EQ(NewerVersionInstalled("Version", versionFile_.c_str()), 0)
            << "a key that may only be read counts as absent";
    }

    const std::string missing = versionFile_ + ".missing";
    const struct {
        const char* name;
        std::optional<std::string> file;
        const char* path;
    } cases[] = {
        {"missing version file", std::nullopt, missing.c_str()},
        {"empty version file", "", versionFile_.c_str()},
        {"0x1A first", "\x1a" "1.0\r\n", versionFile_.c_str()},
        {"null path", "1.0\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing-file row writes nothing; the null-path row writes a good file so that only
        // the null path can cause the 0.
        if (c.file)
            WriteVersionFile(*c.file);
        EXPECT_EQ(NewerVersionInstalled("Version", c.path), 0);
    }
}

TEST_F(VersionTest, UnnamedValueIsReadForANullOrEmptyName)
{
    test::SetStringValue(kSetupKey, nullptr, "2.0");
    test::SetStringValue(kSetupKey, "Version", "0.5");
    WriteVersionFile("1.0\r\n");
    // A null name and an empty one both reach the unnamed "2.0", newer than the file's "1.0".
    EXPECT_EQ(NewerVersionInstalled(nullptr, versionFile_.c_str()), 1);
    EXPECT_EQ(NewerVersionInstalled("", versionFile_.c_str()), 1);
    // The named "0.5" is older than "1.0", so named and unnamed values are read apart.
    EXPECT_EQ(NewerVersionInstalled("Version", versionFile_.c_str()), 0);
}

TEST_F(VersionTest, BothExportsThroughTheDll)
{
    // These calls go through the loaded DLL's exports, looked up by name with __cdecl signatures,
    // not through the functions linked into this program.
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    auto getVersion = dll.Export<int(__cdecl*)(char*, const char*)>("GetVersionFromVersionFile");
    auto newerInstalled =
        dll.Export<int(__cdecl*)(const char*, const char*)>("NewerVersionInstalled");
    ASSERT_NE(getVersion, nullptr);
    ASSERT_NE(newerInstalled, nullptr);

    WriteVersionFile("3.1\r\n");
    test::SetStringValue(kSetupKey, "Version", "3.2");
    // Exactly the 512 bytes the export may fill.
    char destination[kVersionSize] = {};
    EXPECT_EQ(getVersion(destination, versionFile_.c_str()), 1);
    EXPECT_STREQ(destination, "3.1");
    EXPECT_EQ(newerInstalled("Version", versionFile_.c_str()), 1);
}

// A path longer than the system takes is refused before any file is
// opened: some systems pass such a path on cut (Wine opened an 11-character
// name from one of 65,547 characters), and the version read would be
// another file's. The file of each path exists, so that only the refusal
// can fail the call. Both forms, both exports, through the DLL.
TEST_F(VersionTest, APathLongerThanTheSystemTakesIsRefused)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    using GetVersionA = int(__cdecl*)(char*, const char*);
    using NewerA = int(__cdecl*)(const char*, const char*);
    using GetVersionW = int(__cdecl*)(wchar_t*, const wchar_t*);
    using NewerW = int(__cdecl*)(const wchar_t*, const wchar_t*);
    const auto getVersion = dll.Export<GetVersionA>("GetVersionFromVersionFile");
    const auto newer = dll.Export<NewerA>("NewerVersionInstalled");
    const auto getVersionW = dll.Export<GetVersionW>("GetVersionFromVersionFileW");
    const auto newerW = dll.Export<NewerW>("NewerVersionInstalledW");
    ASSERT_TRUE(getVersion && newer && getVersionW && newerW);
    test::SetStringValue(kSetupKey, "Version", "3.2");

    // The version file's folder; pathOf pads a name onto it so that, with a 40-character folder,
    // pathOf(259) adds a 218-character name: 40 + 1 + 218 = 259.
    const std::string folder = versionFile_.substr(0, versionFile_.rfind('\\'));
    // A name that makes the whole path `cch` characters long.
    const auto pathOf = [&folder](size_t cch) { return folder + "\\" + std::string(cch - folder.size() - 1, 'v'); };
    // The high bit of GetVersion is set only on the Windows 95 family, where the W calls below are
    // not checked.
    const bool windows95 = (GetVersion() & 0x80000000u) != 0;
    const struct {
        const char* name;
        std::string path;
        int result;
        DWORD error;
    } kCases[] = {
        {"LongestPathTaken", pathOf(MAX_PATH - 1), 1, ERROR_SUCCESS},
        {"OneCharacterTooLong", pathOf(MAX_PATH), 0, ERROR_FILENAME_EXCED_RANGE},
        {"FarTooLong", versionFile_ + std::string(65547 - versionFile_.size(), '\\'), 0,
         ERROR_FILENAME_EXCED_RANGE},
    };
    // MAX_PATH is 260 with the terminator, so 259 characters is the longest path taken and 260 is
    // refused.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Paths under 32,767 characters can be made through the "\\?\" form, which skips the
        // MAX_PATH limit; the far-too-long path exceeds even that, so the ordinary version file is
        // written instead and only the refusal can fail the call.
        if (c.path.size() < 32767) {
            const std::wstring wide(c.path.begin(), c.path.end());
            HANDLE file = CreateFileW((L"\\\\?\\" + wide).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
            DWORD written = 0;
            WriteFile(file, "3.1\r\n", 5, &written, nullptr);
            CloseHandle(file);
        } else {
            WriteVersionFile("3.1\r\n");
        }
        const std::wstring wide(c.path.begin(), c.path.end());
        char destination[kVersionSize] = {};
        wchar_t destinationW[kVersionSize] = {};
        // A code that no call here sets, so the ERROR_SUCCESS expected for the path taken shows
        // that the export itself cleared it.
        SetLastError(0xdeadbeef);
        EXPECT_EQ(getVersion(destination, c.path.c_str()), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        // Installed "3.2" beats the file's "3.1", so a path that is read gives 1.
        EXPECT_EQ(newer("Version", c.path.c_str()), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        if (!windows95) {
            EXPECT_EQ(getVersionW(destinationW, wide.c_str()), c.result);
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(newerW(L"Version", wide.c_str()), c.result);
            EXPECT_EQ(GetLastError(), c.error);
            // In the "\\?\" form the Unicode exports take what the system
            // takes there.
            if (c.path.size() < 32767) {
                // Even the 260-character path is read in this form.
                EXPECT_EQ(getVersionW(destinationW, (L"\\\\?\\" + wide).c_str()), 1);
                EXPECT_STREQ(destinationW, L"3.1");
            }
        }
        // Removed through the same form, which reaches the 260-character file as well.
        if (c.path.size() < 32767) {
            const std::wstring widePath(c.path.begin(), c.path.end());
            DeleteFileW((L"\\\\?\\" + widePath).c_str());
        }
    }
}

}  // namespace
}  // namespace netprep
