// The one reading of a failed system call's reason: taken from the
// last-error slot at once, right after the call, and carried on as a value.
#pragma once

#include <windows.h>

namespace netprep {

// The code the system call that just failed left, or `fallback` when it
// left none (a failure is never reported as ERROR_SUCCESS).
inline DWORD FailureCode(DWORD fallback = ERROR_GEN_FAILURE)
{
    const DWORD code = GetLastError();
    return code != ERROR_SUCCESS ? code : fallback;
}

}  // namespace netprep
