/*
 * Wraps GetFileSize and SetFilePointer, whose 64-bit answers come in two 32-bit halves. Each
 * clears the last-error code before its call and treats the sentinel result as a failure only when
 * a code is set afterwards.
 */
#include "frame/file_calls.h"

namespace netprep {

DWORD QueryFileSize(HANDLE file, unsigned long long* size)
{
    DWORD high = 0;
    // Cleared first, since a real size with a low half of 0xFFFFFFFF comes back with no error set.
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE) {
        const DWORD error = GetLastError();
        if (error != NO_ERROR)
            return error;
    }
    *size = (static_cast<unsigned long long>(high) << 32) | low;
    return ERROR_SUCCESS;
}

DWORD MoveFilePointer(HANDLE file, long long distance, DWORD method, unsigned long long* position)
{
    // The signed distance splits into a high half, passed and returned through the pointer, and a
    // low half.
    LONG high = static_cast<LONG>(distance >> 32);
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(file, static_cast<LONG>(distance & 0xFFFFFFFF), &high, method);
    if (low == INVALID_SET_FILE_POINTER) {
        const DWORD error = GetLastError();
        if (error != NO_ERROR)
            return error;
    }
    if (position != nullptr)
        *position = (static_cast<unsigned long long>(static_cast<DWORD>(high)) << 32) | low;
    return ERROR_SUCCESS;
}

}  // namespace netprep
