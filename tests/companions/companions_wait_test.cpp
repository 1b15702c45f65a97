// How long the companion exports wait for a window that does not answer,
// against real windows of the stand-in companion program: one whose thread
// sleeps until the system counts it as hung, and one that asks its user
// before it closes or replies (a box that no one answers, or a person who
// takes a while). The hung window is tried through the finished DLL; the
// bounded wait through the library linked here, whose bound the test
// shortens.
#include "companions/companion_waits.h"
#include "include/netprep.h"
#include "tests/companions/companion_program.h"
#include "tests/support/files.h"
#include "tests/support/last_error.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/support_log.h"

#include <gtest/gtest.h>

#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace netprep {
namespace {

using test::CompanionOptions;
using test::CompanionProgram;
using test::CompanionWindow;
using test::Outcome;
using Records = std::vector<std::string>;

constexpr DWORD kNoWindow = ERROR_INVALID_WINDOW_HANDLE;
constexpr DWORD kNoReply = ERROR_TIMEOUT;

constexpr CompanionWindow kServer = {"AfxFrameOrView42s", "The Nms Application"};
constexpr CompanionWindow kSwitch = {"NMCtlWndClass", ""};
constexpr CompanionWindow kClient = {"AfxFrameOrView42s", "Internet Netmeld Client32"};
constexpr CompanionWindow kTaskbar = {"AfxFrameOrView42s", "The Nms Taskbar"};
constexpr CompanionWindow kControlPanel = {"CabinetWClass", "Control Panel"};
const std::vector<CompanionWindow> kSentTo = {kServer, kSwitch, kClient, kTaskbar, kControlPanel};

// Every export that sends, with what it answers when the window does not
// reply.
struct Sender {
    const char* exportName;
    int (*call)(FARPROC);
    int noReplyResult;  // with ERROR_TIMEOUT
};

int CallPlain(FARPROC proc) { return reinterpret_cast<int(__cdecl*)()>(proc)(); }
int CallWithTitle(FARPROC proc)
{
    return reinterpret_cast<int(__cdecl*)(const char*)>(proc)("Control Panel");
}
int CallWithWideTitle(FARPROC proc)
{
    return reinterpret_cast<int(__cdecl*)(const wchar_t*)>(proc)(L"Control Panel");
}

const Sender kSenders[] = {
    {"StopINM95", CallPlain, 0},
    {"StopINMSwitch", CallPlain, 0},
    {"StopINMClient95", CallPlain, 0},
    {"IsINMClientRunningApps", CallPlain, 0},
    {"CloseToolTrayIcon", CallPlain, 1},  // always 1: the code tells
    {"CloseControlPanel", CallWithTitle, 0},
    {"CloseControlPanelW", CallWithWideTitle, 0},
};

// The same exports as linked into this program.
FARPROC Linked(const char* exportName)
{
    const struct {
        const char* name;
        FARPROC proc;
    } linked[] = {
        {"StopINM95", reinterpret_cast<FARPROC>(&StopINM95)},
        {"StopINMSwitch", reinterpret_cast<FARPROC>(&StopINMSwitch)},
        {"StopINMClient95", reinterpret_cast<FARPROC>(&StopINMClient95)},
        {"IsINMClientRunningApps", reinterpret_cast<FARPROC>(&IsINMClientRunningApps)},
        {"CloseToolTrayIcon", reinterpret_cast<FARPROC>(&CloseToolTrayIcon)},
        {"CloseControlPanel", reinterpret_cast<FARPROC>(&CloseControlPanel)},
        {"CloseControlPanelW", reinterpret_cast<FARPROC>(&CloseControlPanelW)},
    };
    for (const auto& entry : linked)
        if (std::string(entry.name) == exportName)
            return entry.proc;
    return nullptr;
}

std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

struct Timed {
    Outcome outcome;
    DWORD elapsedMs;
};

Timed CallTimed(const Sender& sender, FARPROC proc)
{
    const DWORD begin = GetTickCount();
    SetLastError(test::kPlantedCode);
    const int result = sender.call(proc);
    const DWORD code = GetLastError();
    return {{result, code}, GetTickCount() - begin};
}

// The library linked here in unattended mode with a short bound, put back
// as it was when the test ends.
class LinkedUnattended {
public:
    explicit LinkedUnattended(DWORD boundMs) : was_(SetUnattendedMode(1))
    {
        SetUnattendedReplyBoundMs(boundMs);
    }
    ~LinkedUnattended()
    {
        SetUnattendedMode(was_);
        SetUnattendedReplyBoundMs(kUnattendedReplyBoundMs);
    }
    LinkedUnattended(const LinkedUnattended&) = delete;
    LinkedUnattended& operator=(const LinkedUnattended&) = delete;

private:
    int was_;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Attended, so only the system's own judgement ends the wait: Wine, as
// Windows, counts a window as hung once its thread has taken no message for
// about five seconds (measured: 5.0 to 5.2 s), and the test waits for that
// before it calls. Before then a send waits, as it must for a program that
// is only slow.
TEST(CompanionWait, AHungWindowIsNotWaitedOnEvenWithAPersonAtTheScreen)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    // Not the stand-in's folder, which it empties when it starts.
    test::SupportLogFile log(test::ScratchDirectory(TestName() + ".log") + "\\netprep.log");
    CompanionProgram companion(TestName(), kSentTo);
    ASSERT_TRUE(companion.ready());

    const DWORD begin = GetTickCount();
    ASSERT_TRUE(companion.StopAnswering(FindWindowA(kServer.className, kServer.title), 120000, 20000))
        << "the system never counted the sleeping window as hung";
    std::cout << "the window counted as hung after " << GetTickCount() - begin << " ms\n";

    for (const Sender& sender : kSenders) {
        SCOPED_TRACE(sender.exportName);
        const FARPROC proc = dll.Export<FARPROC>(sender.exportName);
        ASSERT_NE(proc, nullptr);
        const Timed timed = CallTimed(sender, proc);
        EXPECT_EQ(timed.outcome, (Outcome{sender.noReplyResult, kNoReply}));
        EXPECT_LT(timed.elapsedMs, 2000u) << "waited on a hung window";
    }
    EXPECT_EQ(companion.Records(), Records{});

    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), std::size(kSenders)) << log.Text();
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_TRUE(Contains(lines[i], std::string(kSenders[i].exportName) + "(")) << "export order";
        EXPECT_TRUE(Contains(lines[i], ", error 1460: ")) << "the code";
        EXPECT_TRUE(Contains(lines[i], "[no reply: the window is not answering (hung)"));
    }
}

// Unattended, a box that no one will answer ends the wait at the bound; a
// reply of 0 is still a reply.
TEST(CompanionWait, UnattendedAWindowThatAsksItsUserIsWaitedOnUntilTheBound)
{
    constexpr DWORD kBoundMs = 500;
    LinkedUnattended unattended(kBoundMs);
    // Not the stand-in's folder, which it empties when it starts.
    test::SupportLogFile log(test::ScratchDirectory(TestName() + ".log") + "\\netprep.log");
    {
        SCOPED_TRACE("a program that answers at once, with 0");
        CompanionProgram companion(TestName(), {kClient}, {0, 0, false, false});
        ASSERT_TRUE(companion.ready());
        EXPECT_EQ(test::CallPlanted(IsINMClientRunningApps), (Outcome{0, ERROR_SUCCESS}));
        EXPECT_EQ(companion.Records(), Records{"query 0"});
    }
    CompanionOptions asks;
    asks.ask = true;
    CompanionProgram companion(TestName(), kSentTo, asks);
    ASSERT_TRUE(companion.ready());
    for (const Sender& sender : kSenders) {
        SCOPED_TRACE(sender.exportName);
        const Timed timed = CallTimed(sender, Linked(sender.exportName));
        EXPECT_EQ(timed.outcome, (Outcome{sender.noReplyResult, kNoReply}));
        EXPECT_GE(timed.elapsedMs, kBoundMs - 20) << "gave up before the bound";
        EXPECT_LT(timed.elapsedMs, kBoundMs + 3000) << "waited past the bound";
    }
    // Each box is still up, unanswered: nothing was handled.
    EXPECT_EQ(companion.Records(), Records{});
    EXPECT_NE(FindWindowA(nullptr, test::kCompanionAskCaption), nullptr);

    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1 + std::size(kSenders)) << log.Text();
    EXPECT_TRUE(Contains(lines[0], "IsINMClientRunningApps() = 0, error 0: ")) << lines[0];
    for (size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_TRUE(Contains(lines[i], ", error 1460: "));
        EXPECT_TRUE(Contains(lines[i], "[no reply within 500 ms, unattended]"));
    }
}

// With a person at the screen the bound does not apply: the export waits
// until the program's user has answered, however long that takes.
TEST(CompanionWait, AttendedTheWaitLastsUntilTheProgramsUserHasAnswered)
{
    constexpr DWORD kAnswerAfterMs = 1500;
    SetUnattendedReplyBoundMs(100);
    CompanionOptions asks;
    asks.ask = true;
    CompanionProgram companion(TestName(), {kServer, kClient}, asks);
    ASSERT_TRUE(companion.ready());

    // The person: dismisses each box a while after it opens.
    struct Person {
        static DWORD WINAPI Answer(void* parameter)
        {
            const int boxes = *static_cast<int*>(parameter);
            for (int i = 0; i < boxes; ++i) {
                HWND box = nullptr;
                for (int tries = 0; tries < 500 && box == nullptr; ++tries) {
                    Sleep(20);
                    box = FindWindowA("#32770", test::kCompanionAskCaption);
                }
                if (box == nullptr)
                    return 1;
                Sleep(kAnswerAfterMs);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                while (IsWindow(box))
                    Sleep(20);
            }
            return 0;
        }
    };
    int boxes = 2;
    HANDLE person = CreateThread(nullptr, 0, Person::Answer, &boxes, 0, nullptr);
    ASSERT_NE(person, nullptr);

    DWORD begin = GetTickCount();
    EXPECT_EQ(test::CallPlanted(StopINM95), (Outcome{1, ERROR_SUCCESS}));
    EXPECT_GE(GetTickCount() - begin, kAnswerAfterMs - 20);
    begin = GetTickCount();
    EXPECT_EQ(test::CallPlanted(IsINMClientRunningApps), (Outcome{0, ERROR_SUCCESS}));
    EXPECT_GE(GetTickCount() - begin, kAnswerAfterMs - 20);
    EXPECT_EQ(companion.Records(), (Records{"close 0", "query 1"}));

    EXPECT_EQ(WaitForSingleObject(person, 10000), WAIT_OBJECT_0);
    CloseHandle(person);
    SetUnattendedReplyBoundMs(kUnattendedReplyBoundMs);
}

}  // namespace
}  // namespace netprep
