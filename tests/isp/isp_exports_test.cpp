// ConfigureISP and PhoneBookExists as an installation script calls them:
// through the finished netprep.dll, whose own resources hold the dialog.
#include "resources/resource.h"
#include "tests/isp/isp_fixture.h"
#include "tests/support/netprep_dll.h"

#include <gtest/gtest.h>

namespace netprep {
namespace {

using test::DialogDriver;
using test::DialUpStandIn;

class IspExports : public test::IspTest {
protected:
    void SetUp() override
    {
        IspTest::SetUp();
        ASSERT_TRUE(netprep_.loaded()) << netprep_.error();
        configureIsp_ = netprep_.Export<int(__cdecl*)(HWND)>("ConfigureISP");
        phoneBookExists_ = netprep_.Export<int(__cdecl*)()>("PhoneBookExists");
        ASSERT_NE(configureIsp_, nullptr);
        ASSERT_NE(phoneBookExists_, nullptr);
    }

    test::NetprepDll netprep_;
    const HMODULE dll_ = netprep_.get();
    int(__cdecl* configureIsp_)(HWND) = nullptr;
    int(__cdecl* phoneBookExists_)() = nullptr;
};

TEST_F(IspExports, ScriptSequence)
{
    DialUpStandIn standIn({"Office"});
    EXPECT_EQ(phoneBookExists_(), 0);

    {
        DialogDriver driver(IDC_ENTRY_LIST, {test::Click(IDCANCEL)});
        EXPECT_EQ(configureIsp_(ScriptWindow()), 0);
        EXPECT_TRUE(driver.sawDialog()) << "the dialog comes from the DLL's resources";
    }
    {
        test::UnattendedFile file(
            "[Netmeld]\r\nPhoneBookEntry=Office\r\nUsername=alice\r\nPassword=s3cret\r\n");
        DialogDriver driver(IDC_ENTRY_LIST, {});
        EXPECT_EQ(configureIsp_(ScriptWindow()), 1);
        EXPECT_FALSE(driver.sawDialog());
    }
    const auto record = test::ReadRecord();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->name, "Office");
    EXPECT_EQ(test::RestoredPassword(*record), "s3cret");
}

}  // namespace
}  // namespace netprep
