// What hosts-editor reports while it edits until it is ended: a block of
// shared memory that the test reads after it has ended the editor.
#pragma once

#include <windows.h>

namespace netprep::test {

struct EditorProgress {
    volatile LONG editing;      // 1 from just before an export call to just after it
    volatile LONG editsDone;    // calls that returned
    volatile LONG editsFailed;  // calls that returned anything but 1
    // QueryPerformanceCounter as the first call began: one clock for every
    // process on the machine, so the test times its kill from this.
    volatile LONGLONG firstEditBegan;
};

// The name the endless editor inserts and removes by turns.
constexpr const char* kEndlessEditorName = "kill-gw";

}  // namespace netprep::test
