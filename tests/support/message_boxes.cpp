/*
 * Implements both observers, each reached from a system callback through a file-scope pointer. The
 * patched MessageBoxA lands in Record, which finds the recorder through g_recorder. The thread's
 * CBT hook lands in Hook, which finds the watcher through g_watcher. Each pointer is set by a
 * constructor and cleared by the destructor, so one object of each kind works at a time.
 */
#include "tests/support/message_boxes.h"

#include <gtest/gtest.h>

namespace netprep::test {

namespace {
MessageBoxRecorder* g_recorder = nullptr;
BoxWatcher* g_watcher = nullptr;

// The static control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;
}  // namespace

MessageBoxRecorder::MessageBoxRecorder(HMODULE module) : module_(module)
{
    g_recorder = this;
    // The former address is kept so the destructor can put it back; null means nothing was patched
    // and nothing is restored.
    original_ = PatchImport(module_, "USER32.dll", "MessageBoxA", reinterpret_cast<void*>(&Record));
    EXPECT_NE(original_, nullptr) << "the module does not import MessageBoxA";
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    if (original_ != nullptr)
        PatchImport(module_, "USER32.dll", "MessageBoxA", original_);
    g_recorder = nullptr;
}

std::vector<std::string> MessageBoxRecorder::texts() const
{
    std::vector<std::string> result;
    for (const RecordedBox& box : boxes_)
        result.push_back(box.text);
    return result;
}

int WINAPI MessageBoxRecorder::Record(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    // A null text or caption becomes an empty string.
    RecordedBox box{owner, text ? text : "", caption ? caption : "", style};
    g_recorder->boxes_.push_back(box);
    if (g_recorder->onBox_)
        g_recorder->onBox_(box);
    // IDOK, whatever buttons the style asks for.
    return IDOK;
}

BoxWatcher::BoxWatcher(std::function<bool(HWND)> notABox)
    : notABox_(std::move(notABox))
{
    // Two hooks would both press OK and record each box twice.
    EXPECT_EQ(g_watcher, nullptr) << "one BoxWatcher (or DialogDriver) at a time";
    g_watcher = this;
    // A null module with the current thread's id makes a hook for this thread only.
    hook_ = SetWindowsHookExA(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
    EXPECT_NE(hook_, nullptr);
}

BoxWatcher::~BoxWatcher()
{
    if (hook_ != nullptr)
        UnhookWindowsHookEx(hook_);
    g_watcher = nullptr;
}

LRESULT CALLBACK BoxWatcher::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    BoxWatcher* watcher = g_watcher;
    HWND window = reinterpret_cast<HWND>(wParam);
    if (watcher != nullptr && (code == HCBT_ACTIVATE || code == HCBT_DESTROYWND)) {
        char className[32] = {};
        GetClassNameA(window, className, sizeof className);
        HWND text = GetDlgItem(window, kMessageBoxTextId);
        if (strcmp(className, "#32770") == 0 && text != nullptr &&
            !(watcher->notABox_ && watcher->notABox_(window))) {
            // Wine fills the text after activation; read the box as it closes.
            if (code == HCBT_ACTIVATE) {
                // Posting OK closes the box through its own loop; the HCBT_DESTROYWND that follows
                // is where the box is recorded.
                PostMessageA(window, WM_COMMAND, IDOK, 0);
            } else {
                watcher->boxes_.push_back({GetWindow(window, GW_OWNER), WindowText(text),
                                           WindowText(window),
                                           GetWindowLongA(window, GWL_EXSTYLE)});
                if (watcher->onBox_)
                    watcher->onBox_(watcher->boxes_.back());
            }
        }
    }
    // Every notification is passed on, boxes included.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::string WindowText(HWND window)
{
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

}  // namespace netprep::test
