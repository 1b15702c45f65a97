#include "hosts/copy_back.h"

#include "frame/ascii_case.h"
#include "frame/handles.h"
#include "frame/platform_family.h"

#include <io.h>

#include <cstdio>
#include <cstring>

namespace netprep {

namespace {

// On Windows 95 the destination goes aside under a GetTempFileNameA name,
// "hstXXXX.tmp": unique in the folder, so a user's own hosts.bak or
// hosts.old is never overwritten.
constexpr const char* kSideFilePrefix = "hst";

// The attributes SetFileAttributesA can give a file. Read-only never gets
// this far.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY |
                                     FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

using MoveFileExAFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);

HANDLE StreamHandle(FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

// The folder part of `path`, backslash included, in `folder` (MAX_PATH
// bytes); "." for a bare name. False when it does not fit.
bool FolderOf(const char* path, char* folder)
{
    const char* separator = nullptr;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/')
            separator = c;
    if (separator == nullptr) {
        strcpy(folder, ".");
        return true;
    }
    const size_t cchFolder = separator - path + 1;
    if (cchFolder >= MAX_PATH)
        return false;
    memcpy(folder, path, cchFolder);
    folder[cchFolder] = '\0';
    return true;
}

// Writes the source's bytes through to the disk, so that no crash after
// the rename can leave the destination's name on a file whose bytes never
// reached it.
bool FlushToDisk(const char* path)
{
    UniqueFile file(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && FlushFileBuffers(file.get());
}

// Windows 95 has no working MoveFileExA, so the destination goes aside
// under a name of its own, the source takes its place, and only then is
// the former file deleted. Should the source fail to move in, the former
// file is moved back; should even that fail, its bytes stay under the
// aside name rather than being deleted.
bool MoveInBySteps(const char* source, const char* destination, bool destinationExists,
                   const char* folder)
{
    if (!destinationExists)
        return MoveFileA(source, destination) != FALSE;

    char asidePath[MAX_PATH];
    if (GetTempFileNameA(folder, kSideFilePrefix, 0, asidePath) == 0)
        return false;
    // The name is reserved by an empty file; MoveFileA wants it free.
    DeleteFileA(asidePath);
    if (!MoveFileA(destination, asidePath))
        return false;
    if (!MoveFileA(source, destination)) {
        MoveFileA(asidePath, destination);
        return false;
    }
    DeleteFileA(asidePath);
    return true;
}

// On the NT family one MoveFileExA replaces the destination in a single
// step, so no moment passes without a file under its name. It is looked up
// at run time: Windows 95 exports it only as a stub.
bool PutInPlace(const char* source, const char* destination, bool destinationExists,
                const char* folder)
{
    if (!IsWindows95Family()) {
        const auto moveFileEx = reinterpret_cast<MoveFileExAFunction>(
            GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "MoveFileExA"));
        if (moveFileEx != nullptr) {
            if (moveFileEx(source, destination, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return true;
            if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
                return false;
        }
    }
    return MoveInBySteps(source, destination, destinationExists, folder);
}

}  // namespace

bool FlushedFileHolds(FILE* stream, unsigned long long cbExpected)
{
    if (fflush(stream) != 0 || ferror(stream))
        return false;
    DWORD sizeHigh = 0;
    SetLastError(NO_ERROR);
    const DWORD sizeLow = GetFileSize(StreamHandle(stream), &sizeHigh);
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return false;
    return ((static_cast<ULONGLONG>(sizeHigh) << 32) | sizeLow) == cbExpected;
}

int CopyFileBack(const char* source, const char* destination)
{
    if (source == nullptr || destination == nullptr)
        return 0;
    if (EqualIgnoringAsciiCase(source, destination))
        return 1;

    const DWORD attributes = GetFileAttributesA(destination);
    const bool destinationExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!destinationExists && GetLastError() != ERROR_FILE_NOT_FOUND)
        return 0;
    // A read-only file is one its owner protected: it is refused, as a
    // plain write to it would be.
    if (destinationExists &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return 0;

    char folder[MAX_PATH];
    if (!FolderOf(destination, folder))
        return 0;
    const DWORD sourceAttributes = GetFileAttributesA(source);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES ||
        (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !FlushToDisk(source))
        return 0;

    if (destinationExists) {
        const DWORD carried = attributes & kCarriedAttributes;
        if (!SetFileAttributesA(source, carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL))
            return 0;
    }
    if (!PutInPlace(source, destination, destinationExists, folder)) {
        // The caller keeps the source as the only copy of its bytes: it
        // stays as the caller made it.
        SetFileAttributesA(source, sourceAttributes);
        return 0;
    }
    return 1;
}

}  // namespace netprep
