#include "hosts/copy_back.h"

#include "frame/ascii_case.h"
#include "frame/handles.h"
#include "frame/platform_family.h"

namespace netprep {

namespace {

// The attributes SetFileAttributesA can give a file. Read-only never gets
// this far.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY |
                                     FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

using MoveFileExAFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
using ReplaceFileAFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, DWORD, LPVOID, LPVOID);

enum class Placed {
    kPlaced,             // the source has the destination's name
    kNotPlaced,          // the destination and the source are as they were
    kDestinationAside,   // the destination's former file is under the aside name
};

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Writes the source's bytes through to the disk, so that no crash after
// the rename can leave the destination's name on a file whose bytes never
// reached it.
bool FlushToDisk(const char* path)
{
    UniqueFile file(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && FlushFileBuffers(file.get());
}

FARPROC FindKernelFunction(const char* name)
{
    const HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    return kernel != nullptr ? GetProcAddress(kernel, name) : nullptr;
}

// Windows 95 has no working MoveFileExA, so the destination goes aside
// first, the source takes its place, and only then is the former file
// deleted. Should the source fail to move in, the former file is moved
// back.
Placed MoveInBySteps(const char* source, const char* destination, const char* aside)
{
    if (!MoveFileA(destination, aside))
        return Placed::kNotPlaced;
    if (!MoveFileA(source, destination)) {
        const DWORD error = GetLastError();
        const Placed placed = MoveFileA(aside, destination) ? Placed::kNotPlaced : Placed::kDestinationAside;
        SetLastError(error);
        return placed;
    }
    DeleteFileA(aside);
    return Placed::kPlaced;
}

// What a ReplaceFileA that failed left behind, whatever step it failed at:
// its documented half-way failure (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
// leaves the destination's former file under the backup name and none
// under its own) and anything else. The aside name was free before the
// call, so a file there now came from the destination.
Placed SettleFailedReplace(const char* source, const char* destination, const char* aside)
{
    const DWORD error = GetLastError();
    Placed placed = Placed::kNotPlaced;
    if (Exists(destination)) {
        // With the source gone, it is the destination's name that it took,
        // and the file aside is the former one. With the source still
        // there, a file aside is left for the next edit's repair to judge.
        if (!Exists(source)) {
            DeleteFileA(aside);
            placed = Placed::kPlaced;
        }
    } else if (!Exists(aside) || !MoveFileA(aside, destination)) {
        placed = Placed::kDestinationAside;
    }
    SetLastError(error);
    return placed;
}

// The NT family replaces the destination in one step, so no moment passes
// without a file under its name: ReplaceFileA where the system has it,
// else MoveFileExA. Both are looked up at run time: NT 4.0 lacks the first,
// and Windows 95 exports the second only as a stub.
Placed PutInPlace(const char* source, const char* destination, bool destinationExists,
                  const char* aside)
{
    if (IsWindows95Family())
        return destinationExists ? MoveInBySteps(source, destination, aside)
                                 : (MoveFileA(source, destination) ? Placed::kPlaced : Placed::kNotPlaced);

    if (destinationExists) {
        const auto replaceFile =
            reinterpret_cast<ReplaceFileAFunction>(FindKernelFunction("ReplaceFileA"));
        if (replaceFile != nullptr) {
            if (!replaceFile(destination, source, aside, 0, nullptr, nullptr))
                return SettleFailedReplace(source, destination, aside);
            DeleteFileA(aside);
            return Placed::kPlaced;
        }
    }
    const auto moveFileEx = reinterpret_cast<MoveFileExAFunction>(FindKernelFunction("MoveFileExA"));
    if (moveFileEx != nullptr) {
        if (moveFileEx(source, destination, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Placed::kPlaced;
        if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
            return Placed::kNotPlaced;
    }
    return destinationExists ? MoveInBySteps(source, destination, aside)
                             : (MoveFileA(source, destination) ? Placed::kPlaced : Placed::kNotPlaced);
}

}  // namespace

HANDLE OpenFileToRead(const char* path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool WrittenFileHolds(HANDLE file, unsigned long long cbExpected)
{
    DWORD sizeHigh = 0;
    SetLastError(NO_ERROR);
    const DWORD sizeLow = GetFileSize(file, &sizeHigh);
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return false;
    if (((static_cast<ULONGLONG>(sizeHigh) << 32) | sizeLow) == cbExpected)
        return true;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

int CopyFileBack(const char* source, const char* destination, const char* aside)
{
    if (source == nullptr || destination == nullptr || aside == nullptr)
        return kNotCopiedBack;
    if (EqualIgnoringAsciiCase(source, destination))
        return kCopiedBack;
    // A refusal below that no system call made says why itself.

    const DWORD attributes = GetFileAttributesA(destination);
    const bool destinationExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!destinationExists && GetLastError() != ERROR_FILE_NOT_FOUND)
        return kNotCopiedBack;
    // A read-only file is one its owner protected: it is refused, as a
    // plain write to it would be.
    if (destinationExists &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return kNotCopiedBack;
    }
    // Whatever has the aside name is not this call's to overwrite: it may be
    // the only copy of a hosts file that an earlier edit left there.
    if (Exists(aside)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return kNotCopiedBack;
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND)
        return kNotCopiedBack;

    const DWORD sourceAttributes = GetFileAttributesA(source);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES)
        return kNotCopiedBack;
    if ((sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return kNotCopiedBack;
    }
    if (!FlushToDisk(source))
        return kNotCopiedBack;

    // ReplaceFileA would carry them over itself, but not every system's
    // does (Wine's renames alone).
    if (destinationExists) {
        const DWORD carried = attributes & kCarriedAttributes;
        if (!SetFileAttributesA(source, carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL))
            return kNotCopiedBack;
    }
    const Placed placed = PutInPlace(source, destination, destinationExists, aside);
    if (placed == Placed::kPlaced)
        return kCopiedBack;
    // The caller keeps the source as the only copy of its bytes: it stays
    // as the caller made it. The reason the move failed stays the last
    // error.
    const DWORD error = GetLastError();
    SetFileAttributesA(source, sourceAttributes);
    SetLastError(error);
    return placed == Placed::kDestinationAside ? kDestinationAside : kNotCopiedBack;
}

}  // namespace netprep
