// netprep.dll as an installation script sees it: loaded by its path, each
// export found by name and by ordinal.
#include "tests/support/netprep_dll.h"
#include "tests/support/registry_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace netprep {
namespace {

// The first 21 exports of the library. Their ordinals follow the byte order
// of the names, from 1, and never change.
const char* const kExportNames[] = {
    "CheckValidHostname", "CloseControlPanel",   "CloseToolTrayIcon", "ConfigureISP",
    "GetVersionFromVersionFile", "InsertHostName", "IpLoaded",        "IsControlPanelOpen",
    "IsINMClientRunningApps", "IsRunningINM95",  "IsRunningIPM95",    "NewerVersionInstalled",
    "PhoneBookExists",     "RegDBDeleteValue",   "RemoveHostName",    "RemoveOldHostName",
    "StopINM95",           "StopINMClient95",    "StopINMSwitch",     "StopIPM95",
    "VerifyMicrosoftWinsock",
};

class NetprepDll : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(netprep_.loaded()) << netprep_.error(); }

    test::NetprepDll netprep_;
    const HMODULE dll_ = netprep_.get();
};

TEST_F(NetprepDll, AllExportsAreAtTheOrdinalsOfTheirNamesByteOrder)
{
    std::vector<std::string> sorted(std::begin(kExportNames), std::end(kExportNames));
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return strcmp(a.c_str(), b.c_str()) < 0; });

    for (size_t i = 0; i < sorted.size(); ++i) {
        const WORD ordinal = static_cast<WORD>(i + 1);
        SCOPED_TRACE(sorted[i] + " @" + std::to_string(ordinal));
        FARPROC byName = GetProcAddress(dll_, sorted[i].c_str());
        FARPROC byOrdinal = GetProcAddress(dll_, MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(byName, nullptr);
        EXPECT_EQ(byName, byOrdinal);
    }
    // Later exports take the next free ordinal; the first 21 never move.
    const char* const laterExports[] = {"SetUnattendedMode",        "CloseControlPanelW",
                                        "GetVersionFromVersionFileW", "IsControlPanelOpenW",
                                        "NewerVersionInstalledW",     "RegDBDeleteValueW",
                                        "SetHostNameRules"};
    WORD ordinal = static_cast<WORD>(sorted.size() + 1);
    for (const char* name : laterExports) {
        SCOPED_TRACE(std::string(name) + " @" + std::to_string(ordinal));
        FARPROC byName = GetProcAddress(dll_, name);
        EXPECT_NE(byName, nullptr);
        EXPECT_EQ(byName, GetProcAddress(dll_, MAKEINTRESOURCEA(ordinal)));
        ++ordinal;
    }
    EXPECT_EQ(GetProcAddress(dll_, MAKEINTRESOURCEA(ordinal)), nullptr);
    // Decorated names must not be what the script finds.
    EXPECT_EQ(GetProcAddress(dll_, "_RegDBDeleteValue"), nullptr);
}

TEST_F(NetprepDll, RegDBDeleteValueThroughTheExport)
{
    using DeleteValue = int(__cdecl*)(const char*, const char*);
    auto deleteValue = reinterpret_cast<DeleteValue>(GetProcAddress(dll_, "RegDBDeleteValue"));
    ASSERT_NE(deleteValue, nullptr);
    test::ScratchKey scratch("RegDBDeleteValueThroughTheExport");
    test::SetStringValue(scratch.path(), "InstalledVersion", "1.0");

    EXPECT_EQ(deleteValue(scratch.path().c_str(), "InstalledVersion"), 1);
    EXPECT_FALSE(test::ValueExists(scratch.path(), "InstalledVersion"));
    EXPECT_EQ(deleteValue(scratch.path().c_str(), "InstalledVersion"), 1);
}

}  // namespace
}  // namespace netprep
