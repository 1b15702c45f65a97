/*
 * Drives a dialog from inside its own modal loop: the constructor sets a thread timer whose
 * callback, Tick, runs in whatever message loop the thread is in, finds the visible "#32770"
 * window that holds the marker control, and runs the next step on it. The static callback reaches
 * the driver only through g_driver, so one driver works at a time. The BoxWatcher member is given
 * IsDialog, so the dialog itself is never recorded as a box. After the last step Tick waits
 * kIdleLimitMilliseconds, then fails the test and ends the dialog with kAbandoned.
 */
#include "tests/support/dialogs.h"

#include "tests/support/message_boxes.h"

#include <gtest/gtest.h>

namespace netprep::test {

namespace {

DialogDriver* g_driver = nullptr;

constexpr UINT kTickMilliseconds = 10;
// How long a dialog may stay open after the last step.
constexpr DWORD kIdleLimitMilliseconds = 5000;

bool HasClass(HWND window, const char* className)
{
    // 32 bytes hold "#32770"; a longer class name is cut short and never matches.
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    return strcmp(name, className) == 0;
}

}  // namespace

DialogStep TypeText(int controlId, std::string text)
{
    return [controlId, text](HWND dialog) {
        EXPECT_TRUE(SetDlgItemTextA(dialog, controlId, text.c_str())) << "control " << controlId;
    };
}

DialogStep Click(int controlId)
{
    return [controlId](HWND dialog) {
        HWND control = GetDlgItem(dialog, controlId);
        ASSERT_NE(control, nullptr) << "control " << controlId;
        // SendMessage is synchronous, so whatever the click opens, such as a message box, runs
        // before the step returns.
        SendMessageA(control, BM_CLICK, 0, 0);
    };
}

DialogStep PressKey(UINT virtualKey)
{
    return [virtualKey](HWND dialog) {
        HWND focus = GetFocus();
        if (focus == nullptr || (focus != dialog && !IsChild(dialog, focus)))
            focus = dialog;
        // Posted, so the dialog's own message loop sees it as it sees a key.
        PostMessageA(focus, WM_KEYDOWN, virtualKey, 1);
        // Repeat count 1, and bits 30 and 31 mark a key that was down and is being released.
        PostMessageA(focus, WM_KEYUP, virtualKey, 1 | (3u << 30));
    };
}

DialogStep ClickCloseBox()
{
    return [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); };
}

DialogDriver::DialogDriver(int markerControlId, std::vector<DialogStep> steps)
    : markerControlId_(markerControlId),
      steps_(std::move(steps)),
      watcher_([this](HWND window) { return IsDialog(window); })
{
    g_driver = this;
    watcher_.OnBox([this](const WatchedBox& box) {
        // stepsTaken_ is already counted up while a step runs, so a box that the third step opens
        // records 3.
        boxes_.push_back({box.text, box.caption, box.owner, stepsTaken_});
    });
    // With no window, SetTimer makes a new id, and the tick arrives through any message loop on
    // this thread, the dialog's modal loop included.
    timer_ = SetTimer(nullptr, 0, kTickMilliseconds, &Tick);
    EXPECT_NE(timer_, 0u);
}

DialogDriver::~DialogDriver()
{
    if (timer_ != 0)
        KillTimer(nullptr, timer_);
    g_driver = nullptr;
}

std::vector<std::string> DialogDriver::boxTexts() const
{
    std::vector<std::string> texts;
    for (const DrivenBox& box : boxes_)
        texts.push_back(box.text);
    return texts;
}

bool DialogDriver::IsDialog(HWND window) const
{
    return HasClass(window, "#32770") && GetDlgItem(window, markerControlId_) != nullptr;
}

HWND DialogDriver::FindDialog() const
{
    // A callback of the system's: on 32 bits it must be __stdcall, which a
    // lambda cannot be.
    struct Search {
        const DialogDriver* driver;
        HWND found;

        static BOOL CALLBACK Visit(HWND window, LPARAM param)
        {
            auto* s = reinterpret_cast<Search*>(param);
            // Only visible windows count, so a dialog that is still being built is skipped until
            // it shows.
            if (s->driver->IsDialog(window) && IsWindowVisible(window)) {
                s->found = window;
                // FALSE stops the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        }
    } search{this, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), Search::Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void CALLBACK DialogDriver::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    DialogDriver* driver = g_driver;
    // A step that opens a message box runs the box's own loop, in which this
    // timer fires again; the step must finish first.
    if (driver == nullptr || driver->busy_)
        return;
    HWND dialog = driver->FindDialog();
    if (dialog == nullptr)
        return;
    driver->sawDialog_ = true;
    if (driver->stepsTaken_ < driver->steps_.size()) {
        driver->busy_ = true;
        const size_t step = driver->stepsTaken_++;
        driver->steps_[step](dialog);
        driver->busy_ = false;
        // The idle clock restarts after each step: a dialog that the last step leaves open at tick
        // 1000 is ended on the first tick after 6000.
        driver->idleSince_ = GetTickCount();
        return;
    }
    // The unsigned subtraction keeps the interval right when GetTickCount wraps.
    if (GetTickCount() - driver->idleSince_ > kIdleLimitMilliseconds) {
        ADD_FAILURE() << "the dialog is still open after the last step";
        EndDialog(dialog, kAbandoned);
    }
}

}  // namespace netprep::test
