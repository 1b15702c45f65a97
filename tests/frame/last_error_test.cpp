// The last-error code each export leaves, read as a script reads it right
// after the call, through the finished netprep.dll. The code before every
// call is planted, so an export that leaves it alone shows.
#include "tests/support/files.h"
#include "tests/support/last_error.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/registry_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace netprep {
namespace {

using test::CallPlanted;
using test::Outcome;

constexpr const char* kSetupKey = "SOFTWARE\\Quillmere\\Setup";

std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

class LastError : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netprep_.loaded()) << netprep_.error();
        test::DeleteKeyTree(kSetupKey);
    }
    void TearDown() override
    {
        test::DeleteKeyTree(kSetupKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillmere");
    }

    template <typename F>
    F Export(const char* name)
    {
        F function = netprep_.Export<F>(name);
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    test::NetprepDll netprep_;
};

TEST_F(LastError, RegDBDeleteValueAnswersOneAndTellsWhyNothingWasDeleted)
{
    auto deleteValue = Export<int(__cdecl*)(const char*, const char*)>("RegDBDeleteValue");
    ASSERT_NE(deleteValue, nullptr);
    test::ScratchKey scratch(TestName());
    const std::string longPath(300, 'k');
    const std::string longValueName(16384, 'v');
    const struct {
        const char* name;
        const char* keyPath;
        const char* valueName;
        DWORD code;
    } cases[] = {
        {"a value that is there", scratch.path().c_str(), "Present", ERROR_SUCCESS},
        {"a value that is not there", scratch.path().c_str(), "Absent", ERROR_FILE_NOT_FOUND},
        {"a key that is not there", "SOFTWARE\\netprep-tests\\no such key", "Present",
         ERROR_FILE_NOT_FOUND},
        {"a null key path", nullptr, "Present", ERROR_INVALID_PARAMETER},
        {"a null value name", scratch.path().c_str(), nullptr, ERROR_INVALID_PARAMETER},
        {"a path over 255 characters", longPath.c_str(), "Present", ERROR_FILENAME_EXCED_RANGE},
        {"a value name over 16,383 characters", scratch.path().c_str(), longValueName.c_str(),
         ERROR_FILENAME_EXCED_RANGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SetStringValue(scratch.path(), "Present", "1.0");
        EXPECT_EQ(CallPlanted(deleteValue, c.keyPath, c.valueName), (Outcome{1, c.code}));
    }
}

// Each row writes its own version file (or none) and, for
// NewerVersionInstalled, its own installed version.
TEST_F(LastError, VersionExportsTellANoFromAFailure)
{
    auto getVersion = Export<int(__cdecl*)(char*, const char*)>("GetVersionFromVersionFile");
    auto newer = Export<int(__cdecl*)(const char*, const char*)>("NewerVersionInstalled");
    ASSERT_NE(getVersion, nullptr);
    ASSERT_NE(newer, nullptr);
    const std::string folder = test::ScratchDirectory(TestName());
    const std::string file = folder + "\\version.txt";

    const struct {
        const char* name;
        const char* contents;  // null: no file written
        std::string path;
        Outcome getVersion;
        Outcome newerThan2;  // with "2.0" installed
    } cases[] = {
        {"a version", "1.0\r\n", file, {1, ERROR_SUCCESS}, {1, ERROR_SUCCESS}},
        {"a later version", "3.0\r\n", file, {1, ERROR_SUCCESS}, {0, ERROR_SUCCESS}},
        {"no file", nullptr, file, {0, ERROR_FILE_NOT_FOUND}, {0, ERROR_FILE_NOT_FOUND}},
        {"no folder", nullptr, folder + "\\missing\\version.txt", {0, ERROR_PATH_NOT_FOUND},
         {0, ERROR_PATH_NOT_FOUND}},
        {"an empty file", "", file, {0, ERROR_BAD_FORMAT}, {0, ERROR_BAD_FORMAT}},
        {"a device", nullptr, "NUL", {0, ERROR_BAD_FORMAT}, {0, ERROR_BAD_FORMAT}},
    };
    test::SetStringValue(kSetupKey, "Version", "2.0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RemoveFile(file);
        if (c.contents != nullptr)
            test::WriteFileBytes(file, c.contents);
        char destination[512] = "untouched";
        EXPECT_EQ(CallPlanted(getVersion, destination, c.path.c_str()), c.getVersion);
        EXPECT_EQ(CallPlanted(newer, "Version", c.path.c_str()), c.newerThan2);
    }

    {
        SCOPED_TRACE("a file another program holds without sharing");
        test::WriteFileBytes(file, "1.0\r\n");
        HANDLE held = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        char destination[512];
        EXPECT_EQ(CallPlanted(getVersion, destination, file.c_str()),
                  (Outcome{0, ERROR_SHARING_VIOLATION}));
        EXPECT_EQ(CallPlanted(newer, "Version", file.c_str()),
                  (Outcome{0, ERROR_SHARING_VIOLATION}));
        CloseHandle(held);
    }
    {
        SCOPED_TRACE("null arguments");
        char destination[512];
        EXPECT_EQ(CallPlanted(getVersion, nullptr, file.c_str()),
                  (Outcome{0, ERROR_INVALID_PARAMETER}));
        EXPECT_EQ(CallPlanted(getVersion, destination, nullptr),
                  (Outcome{0, ERROR_INVALID_PARAMETER}));
        EXPECT_EQ(CallPlanted(newer, "Version", nullptr), (Outcome{0, ERROR_INVALID_PARAMETER}));
    }
    test::RemoveFile(file);
}

TEST_F(LastError, NewerVersionInstalledTellsWhyTheInstalledVersionWasNotRead)
{
    auto newer = Export<int(__cdecl*)(const char*, const char*)>("NewerVersionInstalled");
    ASSERT_NE(newer, nullptr);
    const std::string file = test::ScratchDirectory(TestName()) + "\\version.txt";
    test::WriteFileBytes(file, "1.0\r\n");
    const std::string longValueName(16384, 'v');
    const struct {
        const char* name;
        std::function<void()> setUp;
        const char* valueName;
        Outcome outcome;
    } cases[] = {
        {"no set-up key", [] {}, "Version", {0, ERROR_FILE_NOT_FOUND}},
        {"no such value", [] { test::CreateKey(kSetupKey); }, "Version", {0, ERROR_FILE_NOT_FOUND}},
        {"an empty installed version", [] { test::SetStringValue(kSetupKey, "Version", ""); },
         "Version", {0, ERROR_SUCCESS}},
        {"a value over 512 bytes",
         [] { test::SetStringValue(kSetupKey, "Version", std::string(600, '9')); }, "Version",
         {0, ERROR_MORE_DATA}},
        {"a value name over 16,383 characters", [] { test::CreateKey(kSetupKey); },
         longValueName.c_str(), {0, ERROR_FILENAME_EXCED_RANGE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::DeleteKeyTree(kSetupKey);
        c.setUp();
        EXPECT_EQ(CallPlanted(newer, c.valueName, file.c_str()), c.outcome);
    }
    test::RemoveFile(file);
}

TEST_F(LastError, SetUnattendedModeAnswersTheModeItReplaced)
{
    auto setUnattended = Export<int(__cdecl*)(int)>("SetUnattendedMode");
    ASSERT_NE(setUnattended, nullptr);
    EXPECT_EQ(CallPlanted(setUnattended, 1), (Outcome{0, ERROR_SUCCESS})) << "off when loaded";
    EXPECT_EQ(CallPlanted(setUnattended, 7), (Outcome{1, ERROR_SUCCESS}));
    EXPECT_EQ(CallPlanted(setUnattended, 0), (Outcome{1, ERROR_SUCCESS}));
    EXPECT_EQ(CallPlanted(setUnattended, 0), (Outcome{0, ERROR_SUCCESS}));
}

}  // namespace
}  // namespace netprep
