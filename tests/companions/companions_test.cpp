// The companion exports against real windows of the stand-in companion
// program, which runs in a process of its own as the companion programs do.
#include "include/netprep.h"
#include "tests/companions/companion_program.h"
#include "tests/support/last_error.h"
#include "tests/support/netprep_dll.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace netprep {
namespace {

using test::CompanionOptions;
using test::CompanionProgram;
using test::CompanionWindow;
using Records = std::vector<std::string>;
using test::Outcome;

// The code an export that acts on a window gives when it finds none.
constexpr DWORD kNoWindow = ERROR_INVALID_WINDOW_HANDLE;

constexpr CompanionWindow kMailGateway = {"QuillmerePostmeldWndClass", "Postmeld"};
// Server, Client and Taskbar share one class, so their exports must tell them apart by title; the
// round with the target removed shows none falls back to a sibling.
constexpr CompanionWindow kServer = {"AfxFrameOrView42s", "The Nms Application"};
constexpr CompanionWindow kSwitch = {"NMCtlWndClass", ""};
constexpr CompanionWindow kClient = {"AfxFrameOrView42s", "Internet Netmeld Client32"};
constexpr CompanionWindow kTaskbar = {"AfxFrameOrView42s", "The Nms Taskbar"};
// Control Panel and Printers share a class; Printers is never a target, so it only shows that a
// search by title skips it.
constexpr CompanionWindow kControlPanel = {"CabinetWClass", "Control Panel"};
constexpr CompanionWindow kPrinters = {"CabinetWClass", "Printers"};

// Every window the exports look for, and a second folder window that none
// of them names. Indexes are the stand-in's window numbers.
enum Window { MailGateway, Server, Switch, Client, Taskbar, ControlPanel, Printers };
// Order must follow the Window enum: a window's index here is the number the companion logs.
const std::vector<CompanionWindow> kAllWindows = {
    kMailGateway, kServer, kSwitch, kClient, kTaskbar, kControlPanel, kPrinters};

// Every class in kAllWindows, for SetUp's check for windows already open.
const char* const kCompanionClasses[] = {"QuillmerePostmeldWndClass", "AfxFrameOrView42s",
                                         "NMCtlWndClass", "CabinetWClass"};

// Each test's name selects its own scratch folder for the companion's log.
std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

class CompanionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A window left over, or one of the prefix's own, would answer in
        // place of the stand-in's.
        for (const char* className : kCompanionClasses)
            ASSERT_EQ(FindWindowA(className, nullptr), nullptr) << "stray window " << className;
    }
};

// How the export hands over its message: not at all, sent (handled before it returns) or posted
// (queued).
enum class Delivery { None, Sent, Posted };

TEST_F(CompanionTest, EachExportAddressesOnlyItsOwnWindowThroughTheDll)
{
    // The exports are found by name in the loaded DLL, not taken from the library linked into the
    // test.
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();

    // The companion's reply to the query; IsINMClientRunningApps must return it as its result.
    constexpr LONG kReply = 42;
    // A 300 ms WM_CLOSE handler lets a posted close be seen unfinished right after the export
    // returns.
    constexpr DWORD kCloseDelayMs = 300;
    const struct {
        const char* exportName;
        bool takesTitle;
        Window target;
        const char* handled;  // what the target records, or null
        Delivery delivery;
        int whenFound;  // always with ERROR_SUCCESS
        Outcome whenAbsent;
    } cases[] = {
        // A probe's "not there" is an answer; an export that acts on the
        // window says that there was none to act on.
        {"IsRunningIPM95", false, MailGateway, nullptr, Delivery::None, 1, {0, ERROR_SUCCESS}},
        {"StopIPM95", false, MailGateway, "close", Delivery::Posted, 1, {0, kNoWindow}},
        {"IsRunningINM95", false, Server, nullptr, Delivery::None, 1, {0, ERROR_SUCCESS}},
        {"StopINM95", false, Server, "close", Delivery::Sent, 1, {0, kNoWindow}},
        {"StopINMSwitch", false, Switch, "close", Delivery::Sent, 1, {0, kNoWindow}},
        {"IsINMClientRunningApps", false, Client, "query", Delivery::Sent, kReply, {0, kNoWindow}},
        {"StopINMClient95", false, Client, "close", Delivery::Sent, 1, {0, kNoWindow}},
        {"CloseToolTrayIcon", false, Taskbar, "close", Delivery::Sent, 1, {1, kNoWindow}},
        {"IsControlPanelOpen", true, ControlPanel, nullptr, Delivery::None, 1, {0, ERROR_SUCCESS}},
        {"CloseControlPanel", true, ControlPanel, "close", Delivery::Sent, 1, {0, kNoWindow}},
    };
    // Each export is tried twice: with every window open, and with only its own target missing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportName);
        const auto proc = dll.Export<FARPROC>(c.exportName);
        ASSERT_NE(proc, nullptr);
        // Planting a code first means the code read back is the one the export left, not one from
        // an earlier call.
        auto call = [&] {
            SetLastError(test::kPlantedCode);
            // Only the folder exports take a title; the others take no arguments.
            const int result =
                c.takesTitle ? reinterpret_cast<int(__cdecl*)(const char*)>(proc)("Control Panel")
                             : reinterpret_cast<int(__cdecl*)()>(proc)();
            return Outcome{result, GetLastError()};
        };

        {
            SCOPED_TRACE("every window open");
            CompanionProgram companion(TestName(), kAllWindows,
                                       {kReply, kCloseDelayMs, /*decline=*/false});
            ASSERT_TRUE(companion.ready());
            EXPECT_EQ(call(), (Outcome{c.whenFound, ERROR_SUCCESS}));
            Records expected;
            if (c.handled != nullptr)
                expected.push_back(c.handled + (" " + std::to_string(c.target)));
            if (c.delivery == Delivery::Posted) {
                // Posted: the slow handler has not finished, and the
                // window is still there.
                EXPECT_EQ(companion.Records(), Records{});
                EXPECT_NE(FindWindowA(kAllWindows[c.target].className, nullptr), nullptr);
                // Up to five seconds for the posted close to reach the log.
                EXPECT_EQ(companion.WaitForRecords(1, 5000), expected);
            } else if (c.delivery == Delivery::Sent) {
                // Sent: handled before the export returned.
                EXPECT_EQ(companion.Records(), expected);
            } else {
                EXPECT_EQ(companion.Records(), Records{});
            }
        }
        {
            SCOPED_TRACE("every other window open");
            std::vector<CompanionWindow> others = kAllWindows;
            // Erasing shifts later windows down, so logged numbers no longer follow the Window
            // enum; this round therefore expects no record at all.
            others.erase(others.begin() + c.target);
            CompanionProgram companion(TestName(), others, {kReply, 0, false});
            ASSERT_TRUE(companion.ready());
            // CloseToolTrayIcon answers 1 even with no window; only its code tells of the absence.
            EXPECT_EQ(call(), c.whenAbsent);
            EXPECT_EQ(companion.Records(), Records{}) << "no other window is addressed";
        }
    }
}

TEST_F(CompanionTest, StopIPM95ReturnsBeforeTheGatewayHasHandledTheRequest)
{
    // A one-second close handler keeps the gateway window alive well after StopIPM95 returns.
    CompanionProgram companion(TestName(), {kMailGateway}, {0, 1000, false});
    ASSERT_TRUE(companion.ready());

    EXPECT_EQ(StopIPM95(), 1);
    EXPECT_EQ(IsRunningIPM95(), 1) << "still handling WM_CLOSE";
    EXPECT_EQ(companion.Records(), Records{});
    EXPECT_EQ(companion.WaitForRecords(1, 5000), Records{"close 0"});
    // The companion exits by itself once its only window has closed.
    EXPECT_TRUE(companion.WaitForExit(5000)) << "the request did arrive and close the window";
    EXPECT_EQ(IsRunningIPM95(), 0);
}

TEST_F(CompanionTest, RunningApplicationsReplyComesBackUnchanged)
{
    // The extremes show the LONG reply reaches the int result with no change of sign or value.
    const struct {
        const char* name;
        LONG reply;
    } cases[] = {
        {"zero", 0},
        {"two", 2},
        {"minus one", -1},
        {"most negative", INT_MIN},
        {"largest", INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompanionProgram companion(TestName(), {kClient}, {c.reply, 0, false});
        ASSERT_TRUE(companion.ready());
        EXPECT_EQ(IsINMClientRunningApps(), c.reply);
        EXPECT_EQ(companion.Records(), Records{"query 0"});
    }
}

TEST_F(CompanionTest, StopAnswersOneWhenTheProgramDeclinesToClose)
{
    // With decline each WM_CLOSE is logged but the window stays, and the stops still answer 1.
    CompanionProgram companion(TestName(), {kServer, kClient, kSwitch, kControlPanel},
                               {0, 0, /*decline=*/true});
    ASSERT_TRUE(companion.ready());

    EXPECT_EQ(StopINM95(), 1);
    EXPECT_EQ(StopINMClient95(), 1);
    EXPECT_EQ(StopINMSwitch(), 1);
    EXPECT_EQ(CloseControlPanel("Control Panel"), 1);
    // Numbers follow this list's order, not the Window enum: Server 0, Client 1, Switch 2, Control
    // Panel 3.
    EXPECT_EQ(companion.Records(), (Records{"close 0", "close 1", "close 2", "close 3"}));
    EXPECT_EQ(IsRunningINM95(), 1);
    EXPECT_EQ(IsControlPanelOpen("Control Panel"), 1);
}

TEST_F(CompanionTest, OfTwoMatchingWindowsOnlyOneIsAskedToClose)
{
    const struct {
        const char* name;
        std::vector<CompanionWindow> windows;
        int (*stop)();
        int (*probe)();
    } cases[] = {
        {"two server windows", {kServer, kServer}, StopINM95, IsRunningINM95},
        {"two mail gateway windows, posted", {kMailGateway, kMailGateway}, StopIPM95,
         IsRunningIPM95},
        {"two folder windows, null title", {kControlPanel, kPrinters},
         [] { return CloseControlPanel(nullptr); }, [] { return IsControlPanelOpen(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompanionProgram companion(TestName(), c.windows);
        ASSERT_TRUE(companion.ready());

        EXPECT_EQ(c.stop(), 1);
        // Give a posted request, or a stray second one, time to arrive.
        const Records records = companion.WaitForRecords(2, 500);
        ASSERT_EQ(records.size(), 1u);
        // Which of two matching windows is found first is not fixed, so either index passes.
        EXPECT_TRUE(records[0] == "close 0" || records[0] == "close 1") << records[0];
        EXPECT_EQ(c.probe(), 1) << "the other window stays open";
    }
}

}  // namespace
}  // namespace netprep
