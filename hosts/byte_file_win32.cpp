// The hosts files as Win32 file handles, and blocks from the process heap:
// what Windows 95 and NT 4.0 both offer, with no C runtime between.
#include "hosts/byte_file.h"

#include <windows.h>

namespace netprep {

namespace {

// ReadFile and WriteFile take a DWORD count; the callers' blocks are far
// smaller, but a count is never cut silently.
constexpr size_t kMostBytesPerCall = 0x40000000;

HANDLE AsHandle(ByteFile file) { return static_cast<HANDLE>(file); }

}  // namespace

bool ReadBytes(ByteFile file, char* to, size_t cb, size_t* cbRead)
{
    *cbRead = 0;
    // A pipe hands over what it has; only a read of nothing is the end.
    while (*cbRead < cb) {
        const size_t wanted = cb - *cbRead < kMostBytesPerCall ? cb - *cbRead : kMostBytesPerCall;
        DWORD got = 0;
        if (!ReadFile(AsHandle(file), to + *cbRead, static_cast<DWORD>(wanted), &got, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE;
        if (got == 0)
            break;
        *cbRead += got;
    }
    return true;
}

bool WriteBytes(ByteFile file, const char* from, size_t cb)
{
    while (cb > 0) {
        const size_t wanted = cb < kMostBytesPerCall ? cb : kMostBytesPerCall;
        DWORD put = 0;
        if (!WriteFile(AsHandle(file), from, static_cast<DWORD>(wanted), &put, nullptr))
            return false;
        // A write that succeeds yet takes nothing has no room left.
        if (put == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        from += put;
        cb -= put;
    }
    return true;
}

bool TellBytes(ByteFile file, unsigned long long* offset)
{
    // SetFilePointer's answer on a pipe is undefined: only disk files seek.
    if (GetFileType(AsHandle(file)) != FILE_TYPE_DISK) {
        SetLastError(ERROR_SEEK_ON_DEVICE);
        return false;
    }
    LONG high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(AsHandle(file), 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return false;
    *offset = (static_cast<unsigned long long>(static_cast<DWORD>(high)) << 32) | low;
    return true;
}

bool SeekBytes(ByteFile file, unsigned long long offset)
{
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(AsHandle(file), static_cast<LONG>(offset & 0xFFFFFFFFu), &high,
                                     FILE_BEGIN);
    return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

char* AllocateBlock(size_t cb) { return static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, cb)); }

// Freeing is clean-up: the reason a call failed stays the last error.
void FreeBlock(char* block)
{
    if (block == nullptr)
        return;
    const DWORD error = GetLastError();
    HeapFree(GetProcessHeap(), 0, block);
    SetLastError(error);
}

}  // namespace netprep
