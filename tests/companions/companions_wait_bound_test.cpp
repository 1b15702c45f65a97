// The unattended bound the finished DLL ships with, against a stand-in
// companion program that asks its user before it closes and is never
// answered: about half a minute, once per program that runs it.
#include "companions/companion_waits.h"
#include "tests/companions/companion_program.h"
#include "tests/support/files.h"
#include "tests/support/last_error.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/support_log.h"

#include <gtest/gtest.h>

#include <string>

namespace netprep {
namespace {

TEST(CompanionWaitBound, UnattendedTheDllGivesUpAfterThirtySeconds)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto setUnattended = dll.Export<int(__cdecl*)(int)>("SetUnattendedMode");
    const auto stop = dll.Export<int(__cdecl*)()>("StopINM95");
    ASSERT_TRUE(setUnattended != nullptr && stop != nullptr);
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    test::SupportLogFile log(test::ScratchDirectory(name + ".log") + "\\netprep.log");
    test::CompanionOptions asks;
    asks.ask = true;
    test::CompanionProgram companion(name, {{"AfxFrameOrView42s", "The Nms Application"}}, asks);
    ASSERT_TRUE(companion.ready());

    setUnattended(1);
    const DWORD begin = GetTickCount();
    EXPECT_EQ(test::CallPlanted(stop), (test::Outcome{0, ERROR_TIMEOUT}));
    const DWORD elapsedMs = GetTickCount() - begin;
    EXPECT_GE(elapsedMs, kUnattendedReplyBoundMs - 20);
    EXPECT_LT(elapsedMs, kUnattendedReplyBoundMs + 5000);
    EXPECT_EQ(companion.Records(), std::vector<std::string>{}) << "the box is still up";
    EXPECT_NE(log.Text().find("StopINM95() = 0, error 1460: "), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("[no reply within 30000 ms, unattended]"), std::string::npos);
}

}  // namespace
}  // namespace netprep
