// The two file calls whose every result is also a valid answer
// (INVALID_FILE_SIZE is a size, INVALID_SET_FILE_POINTER a position), so
// that the system tells their failure only through a last-error code that
// must be cleared before the call: wrapped once here, so that every caller
// gets the reason as a value. Both families have both calls; neither has
// their Ex forms before Windows 2000.
#pragma once

#include <windows.h>

namespace netprep {

// The size of an open file in *size: ERROR_SUCCESS, or the system's reason.
DWORD QueryFileSize(HANDLE file, unsigned long long* size);

// Moves an open file's pointer by `distance` from `method` (FILE_BEGIN,
// FILE_CURRENT, FILE_END) and gives where it stands then in *position
// (when not null): ERROR_SUCCESS, or the system's reason.
DWORD MoveFilePointer(HANDLE file, long long distance, DWORD method, unsigned long long* position);

}  // namespace netprep
