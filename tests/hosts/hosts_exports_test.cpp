// The hosts file exports as an installation script reaches them: netprep.dll
// loaded as a script loads it, each export found by name.
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);

TEST(HostsExports, InsertRemoveAndCheckThroughTheDll)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    const auto removeOld = dll.Export<Export>("RemoveOldHostName");
    const auto check = dll.Export<Export>("CheckValidHostname");
    ASSERT_TRUE(insert && remove && removeOld && check);
    {
        test::SavedHostsFile saved;
        test::SetHostsText("127.0.0.1 localhost\r\n");

        EXPECT_EQ(insert("netmeld-gw"), 1);
        EXPECT_EQ(test::HostsText(), "127.0.0.1\tnetmeld-gw\r\n127.0.0.1 localhost\r\n");
        EXPECT_EQ(remove("NETMELD-GW"), 1);
        EXPECT_EQ(removeOld("netmeld-gw"), 0);
        EXPECT_EQ(test::HostsText(), "127.0.0.1 localhost\r\n");
        EXPECT_EQ(check("netmeld-gw"), 1);
        EXPECT_EQ(check("192.168.0.1"), 0);
    }
}

}  // namespace
}  // namespace netprep
