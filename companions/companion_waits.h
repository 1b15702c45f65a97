// How long the companion exports wait for another program's window to
// handle a request they send it.
#pragma once

#include <windows.h>

namespace netprep {

// In unattended mode no one is there to answer a program that asks its
// user something before it closes, so a sent request waits this long at
// most; then the export answers ERROR_TIMEOUT. With a person at the screen
// the wait has no bound: the program answers once its user has. Either
// way a window the system already counts as hung is not waited on.
constexpr DWORD kUnattendedReplyBoundMs = 30000;

// Sets the bound of this module's unattended waits, kUnattendedReplyBoundMs
// until then. For the library's own test programs, so that a wait that is
// meant to run out does so in a moment.
void SetUnattendedReplyBoundMs(DWORD boundMs);
DWORD UnattendedReplyBoundMs();

}  // namespace netprep
