// The hosts files as Win32 file handles: what Windows 95 and NT 4.0 both
// offer, with no C runtime between.
#include "hosts/byte_file.h"

#include "frame/failure_code.h"
#include "frame/file_calls.h"

#include <windows.h>

namespace netprep {

namespace {

// ReadFile and WriteFile take a DWORD count; the callers' blocks are far
// smaller, but a count is never cut silently.
constexpr size_t kMostBytesPerCall = 0x40000000;

HANDLE AsHandle(ByteFile file) { return static_cast<HANDLE>(file); }

}  // namespace

ByteFileError ReadBytes(ByteFile file, char* to, size_t cb, size_t* cbRead)
{
    *cbRead = 0;
    // A pipe hands over what it has; only a read of nothing is the end.
    while (*cbRead < cb) {
        const size_t wanted = cb - *cbRead < kMostBytesPerCall ? cb - *cbRead : kMostBytesPerCall;
        DWORD got = 0;
        if (!ReadFile(AsHandle(file), to + *cbRead, static_cast<DWORD>(wanted), &got, nullptr)) {
            const ByteFileError error = FailureCode();
            return error == ERROR_BROKEN_PIPE ? kByteFileOk : error;
        }
        if (got == 0)
            break;
        *cbRead += got;
    }
    return kByteFileOk;
}

ByteFileError WriteBytes(ByteFile file, const char* from, size_t cb)
{
    while (cb > 0) {
        const size_t wanted = cb < kMostBytesPerCall ? cb : kMostBytesPerCall;
        DWORD put = 0;
        if (!WriteFile(AsHandle(file), from, static_cast<DWORD>(wanted), &put, nullptr))
            return FailureCode();
        // A write that succeeds yet takes nothing has no room left.
        if (put == 0)
            return ERROR_DISK_FULL;
        from += put;
        cb -= put;
    }
    return kByteFileOk;
}

ByteFileError TellBytes(ByteFile file, unsigned long long* offset)
{
    // SetFilePointer's answer on a pipe is undefined: only disk files seek.
    if (GetFileType(AsHandle(file)) != FILE_TYPE_DISK)
        return ERROR_SEEK_ON_DEVICE;
    return MoveFilePointer(AsHandle(file), 0, FILE_CURRENT, offset);
}

ByteFileError SeekBytes(ByteFile file, unsigned long long offset)
{
    return MoveFilePointer(AsHandle(file), static_cast<long long>(offset), FILE_BEGIN, nullptr);
}

}  // namespace netprep
