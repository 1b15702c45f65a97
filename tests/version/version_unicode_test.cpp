// The Unicode twins of the version exports, through the finished DLL, with
// folder and value names that the ANSI code page 1252 cannot spell. One
// program of each family runs them: the NT family reads every name; Windows
// 95 refuses each one it cannot convert, and never reads the file or value
// that a '?' in its place would name.
#include "frame/platform_family.h"
#include "tests/support/files.h"
#include "tests/support/last_error.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace netprep {
namespace {

using test::CallPlanted;
using test::Outcome;

constexpr const char* kSetupKey = "SOFTWARE\\Quillmere\\Setup";
constexpr const wchar_t* kSetupKeyW = L"SOFTWARE\\Quillmere\\Setup";
constexpr size_t kVersionSize = 512;

using GetVersionA = int(__cdecl*)(char*, const char*);
using GetVersionW = int(__cdecl*)(wchar_t*, const wchar_t*);
using NewerInstalledA = int(__cdecl*)(const char*, const char*);
using NewerInstalledW = int(__cdecl*)(const wchar_t*, const wchar_t*);

// Names each test's scratch folder after the running test.
std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A destination larger than the export's 512 characters, so a write past
// them shows.
struct WideDestination {
    WideDestination()
    {
        for (wchar_t& c : chars)
            c = L'#';
    }
    // True when every character from offset to the end still holds '#'; offset 0 means nothing was
    // written.
    bool UntouchedFrom(size_t offset) const
    {
        for (size_t i = offset; i < kVersionSize + 64; ++i)
            if (chars[i] != L'#')
                return false;
        return true;
    }
    wchar_t chars[kVersionSize + 64];
};

// Every test calls the W exports found by name in the loaded DLL; SetUp stops the test before its
// body if the DLL or either export is missing.
class VersionUnicode : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dll_.loaded()) << dll_.error();
        getVersion_ = dll_.Export<GetVersionW>("GetVersionFromVersionFileW");
        newer_ = dll_.Export<NewerInstalledW>("NewerVersionInstalledW");
        ASSERT_NE(getVersion_, nullptr);
        ASSERT_NE(newer_, nullptr);
        // The set-up key is deleted before and after each test, so only values a test writes are
        // present.
        test::DeleteKeyTree(kSetupKey);
    }
    void TearDown() override
    {
        test::DeleteKeyTree(kSetupKey);
        // RegDeleteKeyA fails on a key with subkeys, so the parent goes only when nothing else
        // lives under it.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillmere");
    }

    const test::NetprepDll dll_;
    GetVersionW getVersion_ = nullptr;
    NewerInstalledW newer_ = nullptr;
};

// Where a name does not convert, Windows 95 answers 0 with this code.
constexpr Outcome kNotConverted = {0, ERROR_NO_UNICODE_TRANSLATION};

TEST_F(VersionUnicode, VersionFileUnderAFolderOfAnyName)
{
    // Which rows convert on Windows 95 depends on the code page's letters, and the rows mark those
    // of 1252; the NT family never skips.
    if (IsWindows95Family() && !test::AnsiCodePageIs1252())
        GTEST_SKIP() << "the Windows 95 rows are written for code page 1252, not " << GetACP();
    const bool win95 = IsWindows95Family();
    const struct {
        const char* name;
        const wchar_t* folder;
        bool inCodePage;  // 1252 spells it
    } cases[] = {
        {"Japanese", L"ユーザー", false},
        {"Greek", L"Ελληνικά", false},
        {"an emoji", L"setup 😀", false},
        {"Latin with a diaeresis", L"Jürgen", true},
        {"plain ASCII", L"setup", true},
    };
    test::SetStringValue(kSetupKey, "Version", "3.0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh subfolder per row; the file inside is named version.txt, the one file
        // ScratchSubfolder deletes to clear a folder left from an earlier run.
        const std::wstring file = test::ScratchSubfolder(TestName(), c.folder) + L"\\version.txt";
        test::WriteFileBytes(file, "2.5\r\n");
        // The NT family reads every name; Windows 95 only those whose characters 1252 has.
        const bool read = !win95 || c.inCodePage;

        WideDestination destination;
        EXPECT_EQ(CallPlanted(getVersion_, destination.chars, file.c_str()),
                  (read ? Outcome{1, ERROR_SUCCESS} : kNotConverted));
        if (read) {
            EXPECT_EQ(std::wstring(destination.chars), L"2.5");
            // "2.5" and its zero fill indices 0 to 3, so '#' from 4 on.
            EXPECT_TRUE(destination.UntouchedFrom(4));
        } else {
            EXPECT_TRUE(destination.UntouchedFrom(0)) << "left as it was";
        }
        // Installed "3.0" beats the file's "2.5", so a name that is read gives 1.
        EXPECT_EQ(CallPlanted(newer_, L"Version", file.c_str()),
                  (read ? Outcome{1, ERROR_SUCCESS} : kNotConverted));
        test::RemoveFile(file);
    }
}

TEST_F(VersionUnicode, InstalledValueOfAnyName)
{
    if (IsWindows95Family() && !test::AnsiCodePageIs1252())
        GTEST_SKIP() << "the Windows 95 rows are written for code page 1252, not " << GetACP();
    const bool win95 = IsWindows95Family();
    const std::string file = test::ScratchDirectory(TestName()) + "\\version.txt";
    test::WriteFileBytes(file, "2.5\r\n");
    // The same path in UTF-16, for the W export.
    const std::wstring wideFile = test::Widen(file);
    const struct {
        const char* name;
        const wchar_t* valueName;
        bool inCodePage;
    } cases[] = {
        {"Japanese", L"バージョン", false},
        {"Greek", L"Έκδοση", false},
        {"an emoji", L"Version 😀", false},
        {"Latin with an acute accent", L"Versión", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::DeleteKeyTree(kSetupKey);
        // Each row stores "3.0" under its own Unicode name, newer than the file's "2.5".
        test::SetStringValue(kSetupKeyW, c.valueName, L"3.0");
        // What the name would come to with each character the code page
        // lacks turned into '?': a conversion that put those in would read
        // this value, older than the file's, and answer 0 with no code.
        std::wstring withQuestionMarks = c.valueName;
        for (wchar_t& ch : withQuestionMarks)
            if (ch > 0xFF)
                ch = L'?';
        // The accented name has nothing to replace, and writing the decoy then would overwrite the
        // real "3.0" with "1.0".
        if (withQuestionMarks != c.valueName)
            test::SetStringValue(kSetupKeyW, withQuestionMarks.c_str(), L"1.0");

        // Windows 95 must refuse with the no-translation code rather than read either value.
        EXPECT_EQ(CallPlanted(newer_, c.valueName, wideFile.c_str()),
                  (!win95 || c.inCodePage ? Outcome{1, ERROR_SUCCESS} : kNotConverted));
    }
    test::RemoveFile(file);
}

// The W twin reads the installed value and the version file as the ANSI
// one does, so the two answer alike for every value and file.
TEST_F(VersionUnicode, BothFormsCompareTheSameBytes)
{
    // The ANSI exports of the same DLL, the reference the W results are held to.
    const auto newerA = dll_.Export<NewerInstalledA>("NewerVersionInstalled");
    const auto getVersionA = dll_.Export<GetVersionA>("GetVersionFromVersionFile");
    ASSERT_NE(newerA, nullptr);
    ASSERT_NE(getVersionA, nullptr);
    const std::string file = test::ScratchDirectory(TestName()) + "\\version.txt";
    const std::wstring wideFile = test::Widen(file);
    const DWORD number = 0x31;
    const std::string longest(511, 'b');
    const std::string tooLong(512, '9');
    const struct {
        const char* name;
        DWORD type;
        std::string data;  // stored by the A function, as an installer of old did
        const wchar_t* wideData;  // or, when not null, stored by the W function
        std::string version;
    } cases[] = {
        {"an older installed version", REG_SZ, std::string("1.0\0", 4), nullptr, "1.1"},
        {"a newer installed version", REG_SZ, std::string("1.2\0", 4), nullptr, "1.1"},
        {"0xE9 sorts before 'a'", REG_SZ, std::string("1.0a\0", 5), nullptr, "1.0\xe9"},
        {"511 characters fit", REG_SZ, longest + '\0', nullptr, "a"},
        {"more than 512 bytes", REG_SZ, tooLong + '\0', nullptr, "1"},
        {"a string without its zero byte", REG_SZ, "1.5", nullptr, "1.5"},
        {"number 0x31 reads as '1'", REG_DWORD,
         std::string(reinterpret_cast<const char*>(&number), 4), nullptr, "0.9"},
        {"binary data", REG_BINARY, "1.5", nullptr, "1.4"},
        {"an empty string", REG_SZ, std::string("\0", 1), nullptr, ""},
        {"Japanese in the installed version", REG_SZ, "", L"2.0ユ", "2.0?"},
        {"Japanese against a higher byte", REG_SZ, "", L"2.0ユ", "2.0\xe9"},
        {"Latin-1 in the installed version", REG_SZ, "", L"2.0é", "2.0e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per row so the previous row's type and data never remain.
        test::DeleteKeyTree(kSetupKey);
        // Rows with wide data store it through the W function, so the ANSI export reads it
        // converted; the row's data and type then go unused.
        if (c.wideData != nullptr)
            test::SetStringValue(kSetupKeyW, L"Version", c.wideData);
        else
            test::SetValue(kSetupKey, "Version", c.type, c.data.data(),
                           static_cast<DWORD>(c.data.size()));
        test::WriteFileBytes(file, c.version + "\r\n");
        // The two forms are compared with each other, not with fixed answers, so the rows hold
        // whatever the conversion of the Japanese letter yields.
        EXPECT_EQ(CallPlanted(newer_, L"Version", wideFile.c_str()),
                  CallPlanted(newerA, "Version", file.c_str()));
    }

    // The version string itself, as the code page reads its bytes.
    const std::string line(600, '7');
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"a byte above 0x7F", "1.0\xe9\r\n"},
        {"longer than 511 characters", line + "\r\n"},
        {"a zero byte ends it", std::string("4.0\0x\r\n", 7)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        test::WriteFileBytes(file, f.bytes);
        // Exactly the 512 bytes the ANSI export may fill.
        char ansi[kVersionSize];
        // Both forms must succeed on each file, so the comparison below is between strings, not
        // between failures.
        ASSERT_EQ(getVersionA(ansi, file.c_str()), 1);
        WideDestination wide;
        ASSERT_EQ(getVersion_(wide.chars, wideFile.c_str()), 1);
        // The W string must be the ANSI one widened through the code page: in 1252, byte 0xE9
        // becomes U+00E9.
        EXPECT_EQ(std::wstring(wide.chars), test::Widen(ansi));
        // Only the string and its zero may be written: the 600-character line gives 511
        // characters, so '#' from 512 on.
        EXPECT_TRUE(wide.UntouchedFrom(test::Widen(ansi).size() + 1));
    }
    test::RemoveFile(file);
}

TEST_F(VersionUnicode, CodesOfTheAnsiFormForTheSameFaults)
{
    const std::string folder = test::ScratchDirectory(TestName());
    const std::wstring file = test::Widen(folder) + L"\\version.txt";
    const std::wstring noFolder = test::Widen(folder) + L"\\missing\\version.txt";
    // 16,384 characters, one past the 16,383 the row names.
    const std::wstring longName(16384, L'v');
    test::SetStringValue(kSetupKey, "Version", "3.0");
    test::WriteFileBytes(file, "2.5\r\n");
    // One destination serves every call below; each call fails, so it must end as it began.
    WideDestination destination;
    // The calls run while the array is built, in declaration order, and the loop only compares
    // their outcomes.
    const struct {
        const char* name;
        Outcome got;
        Outcome expected;
    } cases[] = {
        {"GetVersionFromVersionFileW: a null destination",
         CallPlanted(getVersion_, nullptr, file.c_str()), {0, ERROR_INVALID_PARAMETER}},
        {"GetVersionFromVersionFileW: a null path",
         CallPlanted(getVersion_, destination.chars, nullptr), {0, ERROR_INVALID_PARAMETER}},
        {"GetVersionFromVersionFileW: no folder",
         CallPlanted(getVersion_, destination.chars, noFolder.c_str()), {0, ERROR_PATH_NOT_FOUND}},
        {"GetVersionFromVersionFileW: a device", CallPlanted(getVersion_, destination.chars, L"NUL"),
         {0, ERROR_BAD_FORMAT}},
        {"NewerVersionInstalledW: a null path", CallPlanted(newer_, L"Version", nullptr),
         {0, ERROR_INVALID_PARAMETER}},
        {"NewerVersionInstalledW: the unnamed value, missing",
         CallPlanted(newer_, nullptr, file.c_str()), {0, ERROR_FILE_NOT_FOUND}},
        {"NewerVersionInstalledW: a value name over 16,383 characters",
         CallPlanted(newer_, longName.c_str(), file.c_str()), {0, ERROR_FILENAME_EXCED_RANGE}},
        {"NewerVersionInstalledW: no folder", CallPlanted(newer_, L"Version", noFolder.c_str()),
         {0, ERROR_PATH_NOT_FOUND}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    // Checked once after all the calls, since they all shared it.
    EXPECT_TRUE(destination.UntouchedFrom(0));
    test::RemoveFile(file);
}

}  // namespace
}  // namespace netprep
