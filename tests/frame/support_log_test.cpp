// The support log that NETPREP_LOG asks for, written by the finished DLL in
// this process: one line a call, and never a reason for a call to fail.
#include "tests/support/files.h"
#include "tests/support/last_error.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/support_log.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace netprep {
namespace {

using test::CallPlanted;
using test::Outcome;

// Gives the running test's name, so that each test's scratch folder and scratch registry key are
// named after it and no two tests share a log or a key.
std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

class SupportLog : public testing::Test {
protected:
    // A fatal failure here stops gtest from running the test body, so no test runs against a DLL
    // that did not load.
    void SetUp() override { ASSERT_TRUE(netprep_.loaded()) << netprep_.error(); }

    // Looks up an export by name. A missing one adds a non-fatal failure naming it and returns
    // null, and the caller's ASSERT then stops the test.
    template <typename F>
    F Export(const char* name)
    {
        F function = netprep_.Export<F>(name);
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    test::NetprepDll netprep_;
};

TEST_F(SupportLog, EachCallAppendsOneLineWithItsArgumentsResultAndReason)
{
    auto deleteValue = Export<int(__cdecl*)(const char*, const char*)>("RegDBDeleteValue");
    auto getVersion = Export<int(__cdecl*)(char*, const char*)>("GetVersionFromVersionFile");
    auto setUnattended = Export<int(__cdecl*)(int)>("SetUnattendedMode");
    auto isRunning = Export<int(__cdecl*)()>("IsRunningIPM95");
    ASSERT_TRUE(deleteValue && getVersion && setUnattended && isRunning);
    const std::string folder = test::ScratchDirectory(TestName());
    test::ScratchKey scratch(TestName());
    test::SetStringValue(scratch.path(), "Present", "1");
    // 300 characters is longer than the log's limit: the expected line shows 200 'n's and then
    // "... (cut)". The registry call itself answers 206 (ERROR_FILENAME_EXCED_RANGE).
    const std::string longName(300, 'n');

    {
        test::SupportLogFile log(folder + "\\netprep.log");
        // The log must be appended to, not truncated. This line has to stay first, and it carries
        // no time stamp, which is why the check loop starts at 1.
        test::WriteFileBytes(log.path(), "an earlier line\r\n");
        // The first delete removes the value (1, error 0). The second finds it gone (still 1,
        // error 2). So only the logged error tells these two calls apart.
        EXPECT_EQ(CallPlanted(deleteValue, scratch.path().c_str(), "Present"),
                  (Outcome{1, ERROR_SUCCESS}));
        EXPECT_EQ(CallPlanted(deleteValue, scratch.path().c_str(), "Present"),
                  (Outcome{1, ERROR_FILE_NOT_FOUND}));
        char destination[512];
        // A null version file gives 0 and error 87. The buffer is logged as an address that
        // changes from run to run, so the expected line holds only its prefix, and NULL is checked
        // on its own below.
        EXPECT_EQ(CallPlanted(getVersion, destination, nullptr),
                  (Outcome{0, ERROR_INVALID_PARAMETER}));
        EXPECT_EQ(CallPlanted(setUnattended, 1), (Outcome{0, ERROR_SUCCESS}));
        EXPECT_EQ(CallPlanted(deleteValue, longName.c_str(), "Present"),
                  (Outcome{1, ERROR_FILENAME_EXCED_RANGE}));
        EXPECT_EQ(CallPlanted(isRunning), (Outcome{0, ERROR_SUCCESS}));
        EXPECT_EQ(CallPlanted(deleteValue, "no\r\nkey", "Present"),
                  (Outcome{1, ERROR_FILE_NOT_FOUND}));

        const std::vector<std::string> lines = log.Lines();
        const std::string key = "\"" + scratch.path() + "\"";
        const std::vector<std::string> expected = {
            "an earlier line",
            "RegDBDeleteValue(" + key + ", \"Present\") = 1, error 0: ",
            "RegDBDeleteValue(" + key + ", \"Present\") = 1, error 2: ",
            "GetVersionFromVersionFile(buffer 0x",
            "SetUnattendedMode(1) = 0, error 0: ",
            "RegDBDeleteValue(\"" + std::string(200, 'n') + "\"... (cut), \"Present\") = 1, error 206: ",
            "IsRunningIPM95() = 0, error 0: ",
            "RegDBDeleteValue(\"no??key\", \"Present\") = 1, error 2: ",
        };
        ASSERT_EQ(lines.size(), expected.size()) << log.Text();
        // Each call's line starts with a date, a time to the millisecond, and "netprep[<process
        // id>] ".
        const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} netprep\[\d+\] )");
        for (size_t i = 1; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            EXPECT_TRUE(std::regex_search(lines[i], stamp)) << "time and process first";
            // This is a substring search, not an equality check, because the stamp comes before
            // the expected text and the reason text comes after it.
            EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << expected[i];
        }
        EXPECT_NE(lines[3].find(", NULL) = 0, error 87: "), std::string::npos);
        // The reason is the system's own text for the code, on the same line.
        char reason[256] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       ERROR_FILE_NOT_FOUND, 0, reason, sizeof reason, nullptr);
        std::string firstLineOfReason(reason);
        // Only the reason's first line is compared: the system text may end in CR LF, and the log
        // keeps one line per call.
        firstLineOfReason = firstLineOfReason.substr(0, firstLineOfReason.find_first_of("\r\n"));
        // lines[2] is the second delete, whose error 2 is the code formatted above.
        EXPECT_NE(lines[2].find(firstLineOfReason), std::string::npos);
    }
}

// The Unicode twins' arguments go to the log as the rest of the line does,
// in the ANSI code page: a character it lacks as '?', a control character
// as '?', a long one cut at 200 characters.
TEST_F(SupportLog, UnicodeArgumentsAreLoggedInTheCodePage)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the expected bytes are written for code page 1252, not " << GetACP();
    auto deleteValue = Export<int(__cdecl*)(const wchar_t*, const wchar_t*)>("RegDBDeleteValueW");
    auto getVersion = Export<int(__cdecl*)(wchar_t*, const wchar_t*)>("GetVersionFromVersionFileW");
    ASSERT_TRUE(deleteValue && getVersion);
    const std::string folder = test::ScratchDirectory(TestName());
    const std::wstring longName(300, L'n');

    test::SupportLogFile log(folder + "\\netprep.log");
    // These calls are made directly, not through CallPlanted, so only the result is checked. The
    // expected lines for the first two calls stop at "error ", leaving the code open.
    EXPECT_EQ(deleteValue(L"SOFTWARE\\netprep-tests\\no such key", L"Pfad é ユーザー"), 1);
    EXPECT_EQ(deleteValue(L"SOFTWARE\\netprep-tests\\no such key", L"line\r\nend"), 1);
    EXPECT_EQ(deleteValue(longName.c_str(), L"v"), 1);
    wchar_t destination[512];
    EXPECT_EQ(getVersion(destination, nullptr), 0);

    const std::vector<std::string> lines = log.Lines();
    const std::string key = "\"SOFTWARE\\netprep-tests\\no such key\"";
    const std::string expected[] = {
        "RegDBDeleteValueW(" + key + ", \"Pfad \xe9 ????\") = 1, error ",
        "RegDBDeleteValueW(" + key + ", \"line??end\") = 1, error ",
        "RegDBDeleteValueW(\"" + std::string(200, 'n') + "\"... (cut), \"v\") = 1, error 206: ",
        "GetVersionFromVersionFileW(buffer 0x",
    };
    // The log starts empty here, since no earlier line is written, so every line is checked from
    // index 0.
    ASSERT_EQ(lines.size(), std::size(expected)) << log.Text();
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << expected[i];
    }
    EXPECT_NE(lines[3].find(", NULL) = 0, error 87: "), std::string::npos);
}

// No variable, no file; a log that cannot be written changes nothing a
// caller sees.
TEST_F(SupportLog, ALogThatCannotBeWrittenNeverFailsACall)
{
    auto deleteValue = Export<int(__cdecl*)(const char*, const char*)>("RegDBDeleteValue");
    ASSERT_NE(deleteValue, nullptr);
    const std::string folder = test::ScratchDirectory(TestName());
    test::ScratchKey scratch(TestName());
    // Each case is a path the log cannot be opened at: a missing folder, an existing directory,
    // and a name of more than 400 characters.
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"a folder that does not exist", folder + "\\missing\\netprep.log"},
        {"a folder, not a file", folder},
        {"a path longer than the system allows", folder + "\\" + std::string(400, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SupportLogFile log(c.path);
        // The value is written again in every round, because the previous round deleted it. Each
        // round then sees success and then not-found, exactly as with no log.
        test::SetStringValue(scratch.path(), "Present", "1");
        EXPECT_EQ(CallPlanted(deleteValue, scratch.path().c_str(), "Present"),
                  (Outcome{1, ERROR_SUCCESS}));
        EXPECT_EQ(CallPlanted(deleteValue, scratch.path().c_str(), "Present"),
                  (Outcome{1, ERROR_FILE_NOT_FOUND}));
    }
    {
        SCOPED_TRACE("no variable");
        // Passing null deletes the variable. The value was already removed in the last round, so
        // the call must answer not-found as before.
        ASSERT_TRUE(SetEnvironmentVariableA(test::kSupportLogVariable, nullptr));
        EXPECT_EQ(CallPlanted(deleteValue, scratch.path().c_str(), "Present"),
                  (Outcome{1, ERROR_FILE_NOT_FOUND}));
    }
}

}  // namespace
}  // namespace netprep
