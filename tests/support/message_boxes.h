// Two ways to observe the library's message boxes.
//
// MessageBoxRecorder replaces a module's import of USER32!MessageBoxA, so a
// test sees the exact arguments (owner, text, caption, style) and no window
// opens; each recorded box answers IDOK.
//
// BoxWatcher lets the real box open and watches it through a WH_CBT hook on
// the calling thread: it records caption, text, owner and extended style of
// every message box, pressing OK as it activates. It is the tests' one such
// hook; DialogDriver (dialogs.h) watches the boxes over a dialog with it.
#pragma once

#include "tests/support/import_patch.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace netprep::test {

struct RecordedBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
};

class MessageBoxRecorder {
public:
    // `module` is the one whose import is replaced: the test program itself
    // (null) or a loaded netprep.dll.
    explicit MessageBoxRecorder(HMODULE module = nullptr);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<RecordedBox>& boxes() const { return boxes_; }
    std::vector<std::string> texts() const;
    // Called for every box as it is recorded (for example to act on a dialog
    // that stays open behind the box).
    void OnBox(std::function<void(const RecordedBox&)> callback) { onBox_ = std::move(callback); }

private:
    static int WINAPI Record(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

    HMODULE module_;
    void* original_ = nullptr;
    std::vector<RecordedBox> boxes_;
    std::function<void(const RecordedBox&)> onBox_;
};

struct WatchedBox {
    HWND owner;
    std::string text;
    std::string caption;
    LONG exStyle;
};

class BoxWatcher {
public:
    // A message box is a "#32770" window with a static control 0xFFFF.
    // `notABox` tells apart another "#32770" window that may carry one too
    // (a dialog); null: there is none.
    explicit BoxWatcher(std::function<bool(HWND)> notABox = nullptr);
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    const std::vector<WatchedBox>& boxes() const { return boxes_; }
    // Called for every box as it is recorded.
    void OnBox(std::function<void(const WatchedBox&)> callback) { onBox_ = std::move(callback); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

    std::function<bool(HWND)> notABox_;
    std::function<void(const WatchedBox&)> onBox_;
    HHOOK hook_ = nullptr;
    std::vector<WatchedBox> boxes_;
};

// The window's text, up to 1023 characters.
std::string WindowText(HWND window);

}  // namespace netprep::test
