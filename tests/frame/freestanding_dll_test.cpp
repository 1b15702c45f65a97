// The DLL of every unit that no longer takes the C runtime, linked without
// any runtime, answers as the deliverable does: its entry function is the
// one the loader calls, the compiler's own calls of memcpy and memset reach
// the library's helpers, and its resources and imports are in place. Built
// only while some units still take the runtime; afterwards every test runs
// on such a DLL.
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/registry_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace netprep {
namespace {

constexpr const char* kSetupKey = "SOFTWARE\\Quillmere\\Setup";

class FreestandingDll : public testing::Test {
protected:
    FreestandingDll()
        : versionFile_(test::ScratchDirectory("FreestandingDll") + "\\version.txt")
    {
        test::DeleteKeyTree(kSetupKey);
    }
    ~FreestandingDll() override
    {
        test::DeleteKeyTree(kSetupKey);
        // Only while nothing else lives under the maker's key.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillmere");
        test::RemoveFile(versionFile_);
    }

    const std::string versionFile_;
};

using NoArguments = int(__cdecl*)();

// What one export answers, as text, for a module; the same steps run
// against both DLLs.
using Observation = std::function<std::string(const test::NetprepDll& dll)>;

Observation Answer(const char* name)
{
    return [name](const test::NetprepDll& dll) {
        const auto call = dll.Export<NoArguments>(name);
        return call != nullptr ? std::to_string(call()) : std::string("missing");
    };
}

TEST_F(FreestandingDll, AnswersAsTheDeliverableDoes)
{
    ASSERT_FALSE(test::FreestandingDllPath().empty());
    test::NetprepDll deliverable;
    test::NetprepDll freestanding(test::FreestandingDllPath(), 0);
    ASSERT_TRUE(deliverable.loaded()) << deliverable.error();
    ASSERT_TRUE(freestanding.loaded()) << test::FreestandingDllPath() << ": " << freestanding.error();

    const std::string versionFile = versionFile_;
    const struct {
        const char* name;
        Observation observe;
    } cases[] = {
        {"GetVersionFromVersionFile", [&](const test::NetprepDll& dll) {
             using Read = int(__cdecl*)(char*, const char*);
             const auto read = dll.Export<Read>("GetVersionFromVersionFile");
             if (read == nullptr)
                 return std::string("missing");
             std::string answers;
             for (const std::string& file : {std::string("2.5.1\r\nnext\r\n"), std::string(600, '7'),
                                             std::string("\x1a")}) {
                 test::WriteFileBytes(versionFile, file);
                 char version[512] = "untouched";
                 answers += std::to_string(read(version, versionFile.c_str())) + " " + version + "|";
             }
             return answers;
         }},
        {"NewerVersionInstalled", [&](const test::NetprepDll& dll) {
             using Newer = int(__cdecl*)(const char*, const char*);
             const auto newer = dll.Export<Newer>("NewerVersionInstalled");
             if (newer == nullptr)
                 return std::string("missing");
             test::WriteFileBytes(versionFile, "1.10\r\n");
             test::SetStringValue(kSetupKey, "Version", "1.9");
             test::SetStringValue(kSetupKey, "Older", "1.0");
             return std::to_string(newer("Version", versionFile.c_str())) +
                    std::to_string(newer("Older", versionFile.c_str())) +
                    std::to_string(newer("Missing", versionFile.c_str()));
         }},
        {"RegDBDeleteValue", [&](const test::NetprepDll& dll) {
             using DeleteValue = int(__cdecl*)(const char*, const char*);
             const auto deleteValue = dll.Export<DeleteValue>("RegDBDeleteValue");
             if (deleteValue == nullptr)
                 return std::string("missing");
             test::SetStringValue(kSetupKey, "Legacy", "x");
             const int result = deleteValue(kSetupKey, "Legacy");
             return std::to_string(result) + (test::ValueExists(kSetupKey, "Legacy") ? " kept" : " gone");
         }},
        {"IsControlPanelOpen", [](const test::NetprepDll& dll) {
             using Query = int(__cdecl*)(const char*);
             const auto query = dll.Export<Query>("IsControlPanelOpen");
             return query != nullptr ? std::to_string(query("No Such Folder")) : std::string("missing");
         }},
        {"IpLoaded", Answer("IpLoaded")},
        {"PhoneBookExists", Answer("PhoneBookExists")},
        {"VerifyMicrosoftWinsock", Answer("VerifyMicrosoftWinsock")},
        {"IsRunningINM95", Answer("IsRunningINM95")},
        {"IsRunningIPM95", Answer("IsRunningIPM95")},
        {"IsINMClientRunningApps", Answer("IsINMClientRunningApps")},
        {"StopINM95", Answer("StopINM95")},
        {"StopIPM95", Answer("StopIPM95")},
        {"CloseToolTrayIcon", Answer("CloseToolTrayIcon")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = c.observe(deliverable);
        EXPECT_NE(expected, "missing");
        EXPECT_EQ(c.observe(freestanding), expected);
    }
}

}  // namespace
}  // namespace netprep
