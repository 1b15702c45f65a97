#include "hosts/copy_back.h"

#include "frame/ascii_case.h"
#include "frame/failure_code.h"
#include "frame/file_calls.h"
#include "frame/handles.h"
#include "frame/heap_block.h"
#include "frame/platform_family.h"
#include "frame/system_function.h"
#include "hosts/byte_file.h"

namespace netprep {

namespace {

// The attributes SetFileAttributesA can give a file. Read-only never gets
// this far.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY |
                                     FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

using MoveFileExAFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
using GetFileInformationByHandleFunction = BOOL(WINAPI*)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);
using GetFileSecurityAFunction = BOOL(WINAPI*)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR,
                                               DWORD, LPDWORD);
using SetFileSecurityAFunction = BOOL(WINAPI*)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);

// The security of the destination that its replacement takes over. The
// owner and group need a privilege to set to another account's; without
// it the access list alone is carried.
constexpr SECURITY_INFORMATION kCarriedSecurity =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
// A security descriptor of a file is far smaller; a larger one is refused
// rather than read in part.
constexpr DWORD kMostSecurityBytes = 64 * 1024;
constexpr DWORD kFirstSecurityBytes = 4 * 1024;

// A file that another program created while the destination's name stood
// free holds what it wrote in those moments: a few lines. Larger ones are
// left for the repair to keep.
constexpr DWORD kMostAppearedBytes = 64 * 1024;
// The block the former file is copied through into such a file.
constexpr DWORD kMergeBlockBytes = 64 * 1024;
// How long the program that created such a file may keep it open before
// its bytes are taken in: tries, and the pause between them.
constexpr int kAppearedOpenTries = 50;
constexpr DWORD kAppearedOpenPauseMs = 20;

enum class Placed {
    kPlaced,             // the source has the destination's name
    kNotPlaced,          // the destination and the source are as they were
    kDestinationAside,   // the destination's former file is under the aside name
};

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Writes the source's bytes through to the disk, so that no crash after
// the rename can leave the destination's name on a file whose bytes never
// reached it, and notes which file it is.
DWORD FlushToDisk(const char* path, FileIdentity* identity)
{
    UniqueFile file(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return FailureCode();
    return FlushWrittenFile(file.get(), identity);
}

// Gives `source` the security descriptor of `destination`, so that the
// file in place after the rename is guarded as the former one was. A file
// system that keeps none (FAT) has nothing to carry. The system's reason
// when the descriptor cannot be read or set: the source must not take the
// name with weaker or other protection.
DWORD CarrySecurity(const char* destination, const char* source)
{
    const auto getSecurity =
        FindSystemFunction<GetFileSecurityAFunction>("ADVAPI32.DLL", "GetFileSecurityA");
    const auto setSecurity =
        FindSystemFunction<SetFileSecurityAFunction>("ADVAPI32.DLL", "SetFileSecurityA");
    if (getSecurity == nullptr || setSecurity == nullptr)
        return ERROR_SUCCESS;
    // A file's descriptor nearly always fits the first block, so that one
    // call reads it; a larger one is read again into a block of its size.
    UniqueBlock descriptor(kFirstSecurityBytes);
    if (!descriptor)
        return ERROR_NOT_ENOUGH_MEMORY;
    DWORD cbNeeded = 0;
    if (getSecurity(destination, kCarriedSecurity, descriptor.get(), kFirstSecurityBytes, &cbNeeded)) {
        // A file system that keeps none answers with an empty one.
        if (cbNeeded == 0)
            return ERROR_SUCCESS;
    } else {
        const DWORD error = FailureCode();
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED)
            return ERROR_SUCCESS;
        if (error != ERROR_INSUFFICIENT_BUFFER)
            return error;
        if (cbNeeded <= kFirstSecurityBytes || cbNeeded > kMostSecurityBytes)
            return ERROR_INVALID_SECURITY_DESCR;
        if (!descriptor.Allocate(cbNeeded))
            return ERROR_NOT_ENOUGH_MEMORY;
        DWORD cbRead = 0;
        if (!getSecurity(destination, kCarriedSecurity, descriptor.get(), cbNeeded, &cbRead))
            return FailureCode();
    }
    if (setSecurity(source, kCarriedSecurity, descriptor.get()) ||
        setSecurity(source, DACL_SECURITY_INFORMATION, descriptor.get()))
        return ERROR_SUCCESS;
    return FailureCode();
}

// Opens a file that another program writes a line at a time, for reading
// and writing without sharing: its next write waits until this is done.
bool OpenWithoutSharing(const char* path, UniqueFile* file)
{
    for (int tries = 0; tries < kAppearedOpenTries; ++tries) {
        file->reset(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (*file)
            return true;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
            return false;
        Sleep(kAppearedOpenPauseMs);
    }
    return false;
}
// Appends to `destination` what another program appended to the former
// file (`former`, its second name) after the caller read its first
// `cbRead` bytes: in the moment between the caller's last look and the
// rename, when nothing held the file. True when there was nothing, or
// it is in; false when the former file changed otherwise or the bytes
// cannot be moved, and it is then kept for the repair to judge.
bool TakeInLateWrites(const char* former, unsigned long long cbRead, const char* destination)
{
    UniqueFile formerFile(CreateFileA(former, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!formerFile)
        return false;
    unsigned long long cbFormer = 0;
    if (QueryFileSize(formerFile.get(), &cbFormer) != ERROR_SUCCESS)
        return false;
    if (cbFormer == cbRead)
        return true;
    if (cbFormer < cbRead || cbFormer - cbRead > kMostAppearedBytes)
        return false;
    const size_t cbLate = static_cast<size_t>(cbFormer - cbRead);
    UniqueBlock late(cbLate);
    size_t cbGot = 0;
    if (!late || SeekBytes(formerFile.get(), cbRead) != kByteFileOk ||
        ReadBytes(formerFile.get(), late.get(), cbLate, &cbGot) != kByteFileOk || cbGot != cbLate)
        return false;
    UniqueFile target;
    if (!OpenWithoutSharing(destination, &target))
        return false;
    // Each appended line starts a line of its own.
    char last = '\n';
    DWORD cbLast = 0;
    if (MoveFilePointer(target.get(), -1, FILE_END, nullptr) == ERROR_SUCCESS)
        ReadFile(target.get(), &last, 1, &cbLast, nullptr);
    MoveFilePointer(target.get(), 0, FILE_END, nullptr);
    if (last != '\n' && WriteBytes(target.get(), "\r\n", 2) != kByteFileOk)
        return false;
    return WriteBytes(target.get(), late.get(), cbLate) == kByteFileOk && FlushFileBuffers(target.get());
}

// Puts the former file's bytes, then those of the file another program
// created under the destination's name while it stood free, into that
// file: it holds every line again, and the next try of the caller's
// rewrite reads them all. The file is held without sharing throughout, so
// that its program's next write waits for the whole. False when the file
// cannot be had or is larger than such a file gets.
bool TakeInAppearedFile(const char* former, const char* appeared)
{
    UniqueFile target;
    if (!OpenWithoutSharing(appeared, &target))
        return false;
    unsigned long long cbFile = 0;
    if (QueryFileSize(target.get(), &cbFile) != ERROR_SUCCESS || cbFile > kMostAppearedBytes)
        return false;
    const DWORD cbAppeared = static_cast<DWORD>(cbFile);
    UniqueBlock appearedBytes(cbAppeared + 1);
    UniqueBlock block(kMergeBlockBytes);
    if (appearedBytes.get() == nullptr || block.get() == nullptr)
        return false;
    size_t cbRead = 0;
    if (ReadBytes(target.get(), appearedBytes.get(), cbAppeared, &cbRead) != kByteFileOk || cbRead != cbAppeared)
        return false;
    UniqueFile formerFile(CreateFileA(former, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!formerFile || SeekBytes(target.get(), 0) != kByteFileOk)
        return false;
    // Each appended line starts a line of its own.
    char last = '\n';
    for (;;) {
        size_t cbBlock = 0;
        if (ReadBytes(formerFile.get(), block.get(), kMergeBlockBytes, &cbBlock) != kByteFileOk)
            return false;
        if (cbBlock == 0)
            break;
        last = block.get()[cbBlock - 1];
        if (WriteBytes(target.get(), block.get(), cbBlock) != kByteFileOk)
            return false;
    }
    if (last != '\n' && cbAppeared != 0 && WriteBytes(target.get(), "\r\n", 2) != kByteFileOk)
        return false;
    return WriteBytes(target.get(), appearedBytes.get(), cbAppeared) == kByteFileOk && SetEndOfFile(target.get()) &&
           FlushFileBuffers(target.get());
}

// Windows 95 has no working MoveFileExA, so the destination goes aside
// first, the source takes its place, and only then is the former file
// deleted. Should the source fail to move in, the former file is moved
// back. *error receives the reason when the source is not placed.
Placed MoveInBySteps(const char* source, const char* destination, const char* aside,
                     const FileIdentity* expected, DWORD* error)
{
    if (!MoveFileA(destination, aside)) {
        *error = FailureCode();
        return Placed::kNotPlaced;
    }
    // Written to after the caller's check and before the move: not the
    // file the caller read.
    FileIdentity asideIdentity;
    const bool changed = expected != nullptr && (NoteFileIdentityAt(aside, &asideIdentity) != ERROR_SUCCESS ||
                                                 !SameFile(asideIdentity, *expected));
    if (!changed && MoveFileA(source, destination)) {
        DeleteFileA(aside);
        return Placed::kPlaced;
    }
    *error = changed ? kDestinationChangedError : FailureCode();
    if (MoveFileA(aside, destination))
        return Placed::kNotPlaced;
    if (Exists(destination) && TakeInAppearedFile(aside, destination)) {
        SetFileAttributesA(aside, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(aside);
        *error = kDestinationChangedError;
        return Placed::kNotPlaced;
    }
    return Placed::kDestinationAside;
}

// Gives the source a name that was free: one that another program took
// meanwhile is left to it (MoveFileA never replaces), and told as a change.
Placed MoveToFreeName(const char* source, const char* destination, DWORD* error)
{
    if (MoveFileA(source, destination))
        return Placed::kPlaced;
    *error = FailureCode();
    if (*error == ERROR_ALREADY_EXISTS || *error == ERROR_FILE_EXISTS)
        *error = kDestinationChangedError;
    return Placed::kNotPlaced;
}

using CreateHardLinkAFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPSECURITY_ATTRIBUTES);

// The NT family renames the source over the destination in one step, so
// no moment passes without a file under its name. MoveFileExA is looked up
// at run time: Windows 95 exports it only as a stub. A destination that
// did not exist is not replaced should one appear before the rename.
//
// No system renames over a file that any program has open, so the caller's
// hold ends just before the last look; a program could still write the
// file in the moment between that look and the rename. Where the system
// makes hard links (Windows 2000 and later, on NTFS), the former file
// keeps a second name, the aside name, through the rename, and whatever
// was appended to it in that moment is carried into the new file.
// *error receives the reason when the source is not placed.
Placed PutInPlace(const char* source, const char* destination, bool destinationExists,
                  const char* aside, const FileIdentity* expected, UniqueFile* held, DWORD* error)
{
    const bool windows95 = IsWindows95Family();
    const auto moveFileEx =
        windows95 ? nullptr : FindKernelFunction<MoveFileExAFunction>("MoveFileExA");
    const auto createHardLink =
        windows95 ? nullptr : FindKernelFunction<CreateHardLinkAFunction>("CreateHardLinkA");
    // A program that holds the destination without delete sharing (a
    // scanner, a C runtime's reader) makes every rename over it fail: asked
    // first, so that no second name is made on a file that then could not
    // lose it again.
    if (moveFileEx != nullptr && destinationExists) {
        UniqueFile probe(CreateFileA(destination, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe) {
            *error = FailureCode();
            return Placed::kNotPlaced;
        }
    }
    const bool linked = moveFileEx != nullptr && createHardLink != nullptr && destinationExists &&
                        expected != nullptr && expected->exists && createHardLink(aside, destination, nullptr);
    if (held != nullptr)
        held->reset();
    // The last look before the rename: the destination must still be the
    // file the caller read, or still be missing.
    if (expected != nullptr) {
        FileIdentity now;
        const DWORD looked = NoteFileIdentityAt(destination, &now);
        if (looked != ERROR_SUCCESS || !SameFile(now, *expected) || now.exists != destinationExists) {
            if (linked)
                DeleteFileA(aside);
            *error = looked != ERROR_SUCCESS ? looked : kDestinationChangedError;
            return Placed::kNotPlaced;
        }
    }
    if (moveFileEx != nullptr) {
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (destinationExists ? MOVEFILE_REPLACE_EXISTING : 0);
        if (moveFileEx(source, destination, flags)) {
            if (linked && TakeInLateWrites(aside, expected->size, destination))
                DeleteFileA(aside);
            return Placed::kPlaced;
        }
        const DWORD moveError = FailureCode();
        if (linked)
            DeleteFileA(aside);
        if (moveError != ERROR_CALL_NOT_IMPLEMENTED) {
            *error = !destinationExists && (moveError == ERROR_ALREADY_EXISTS || moveError == ERROR_FILE_EXISTS)
                         ? kDestinationChangedError
                         : moveError;
            return Placed::kNotPlaced;
        }
    }
    return destinationExists ? MoveInBySteps(source, destination, aside, expected, error)
                             : MoveToFreeName(source, destination, error);
}

// The NT family's own answer for an open file, from NTDLL.DLL, which every
// process of that family has loaded: its index, size and number of names.
// GetFileInformationByHandle answers the same and the volume's serial
// number too, which some systems look up slowly (Wine asks its mount
// manager, about a millisecond a call, and an edit notes four identities);
// the files compared lie in one folder, so the serial number adds nothing.
// False when the call is missing or fails: the caller then asks
// GetFileInformationByHandle, whose failure has a reason.
struct IoStatusBlock {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
struct FileStandardInformation {
    LARGE_INTEGER allocationSize;
    LARGE_INTEGER endOfFile;
    ULONG numberOfLinks;
    BOOLEAN deletePending;
    BOOLEAN directory;
};
struct FileInternalInformation {
    LARGE_INTEGER indexNumber;
};
constexpr ULONG kFileStandardInformation = 5;
constexpr ULONG kFileInternalInformation = 6;
using NtQueryInformationFileFunction = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, ULONG);

bool NoteFileIndex(HANDLE file, FileIdentity* identity)
{
    const auto query = FindSystemFunction<NtQueryInformationFileFunction>("NTDLL.DLL", "NtQueryInformationFile");
    IoStatusBlock status;
    FileStandardInformation standard;
    FileInternalInformation internal;
    if (query == nullptr ||
        query(file, &status, &standard, sizeof standard, kFileStandardInformation) < 0 ||
        query(file, &status, &internal, sizeof internal, kFileInternalInformation) < 0)
        return false;
    identity->indexHigh = static_cast<DWORD>(internal.indexNumber.HighPart);
    identity->indexLow = internal.indexNumber.LowPart;
    identity->size = static_cast<unsigned long long>(standard.endOfFile.QuadPart);
    identity->links = standard.numberOfLinks;
    return true;
}

}  // namespace

HANDLE OpenFileToRead(const char* path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

DWORD WrittenFileHolds(HANDLE file, unsigned long long cbExpected)
{
    unsigned long long size = 0;
    const DWORD error = QueryFileSize(file, &size);
    if (error != ERROR_SUCCESS)
        return error;
    return size == cbExpected ? ERROR_SUCCESS : ERROR_DISK_FULL;
}

DWORD NoteFileIdentity(HANDLE file, FileIdentity* identity)
{
    *identity = FileIdentity();
    // On Windows 95 a FAT file's index is made up anew at each open, so
    // only size and time are compared there.
    if (!IsWindows95Family()) {
        if (NoteFileIndex(file, identity)) {
            if (!GetFileTime(file, nullptr, nullptr, &identity->lastWrite))
                return FailureCode();
            identity->exists = true;
            identity->hasIndex = true;
            return ERROR_SUCCESS;
        }
        // Where NTDLL.DLL gave no answer, the documented call gives it.
        const auto getInformation =
            FindKernelFunction<GetFileInformationByHandleFunction>("GetFileInformationByHandle");
        if (getInformation != nullptr) {
            BY_HANDLE_FILE_INFORMATION information;
            if (!getInformation(file, &information))
                return FailureCode();
            identity->exists = true;
            identity->hasIndex = true;
            identity->indexHigh = information.nFileIndexHigh;
            identity->indexLow = information.nFileIndexLow;
            identity->size = (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) |
                             information.nFileSizeLow;
            identity->lastWrite = information.ftLastWriteTime;
            identity->links = information.nNumberOfLinks;
            return ERROR_SUCCESS;
        }
    }
    const DWORD error = QueryFileSize(file, &identity->size);
    if (error != ERROR_SUCCESS)
        return error;
    if (!GetFileTime(file, nullptr, nullptr, &identity->lastWrite))
        return FailureCode();
    identity->exists = true;
    return ERROR_SUCCESS;
}

DWORD FlushWrittenFile(HANDLE file, FileIdentity* identity)
{
    if (!FlushFileBuffers(file))
        return FailureCode();
    return NoteFileIdentity(file, identity);
}

DWORD NoteFileIdentityAt(const char* path, FileIdentity* identity)
{
    *identity = FileIdentity();
    // Asking for the attributes alone meets no other program's sharing on
    // the NT family; Windows 95 knows no such access, nor delete sharing.
    const bool windows95 = IsWindows95Family();
    UniqueFile file(CreateFileA(path, windows95 ? GENERIC_READ : FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | (windows95 ? 0 : FILE_SHARE_DELETE),
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = FailureCode();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    return NoteFileIdentity(file.get(), identity);
}

bool SameIndex(const FileIdentity& one, const FileIdentity& other)
{
    return one.exists && other.exists && one.indexHigh == other.indexHigh &&
           one.indexLow == other.indexLow;
}

bool SameFile(const FileIdentity& one, const FileIdentity& other)
{
    if (one.exists != other.exists)
        return false;
    if (!one.exists)
        return true;
    if (one.hasIndex && other.hasIndex && !SameIndex(one, other))
        return false;
    return one.size == other.size && one.lastWrite.dwLowDateTime == other.lastWrite.dwLowDateTime &&
           one.lastWrite.dwHighDateTime == other.lastWrite.dwHighDateTime;
}

CopyBack CopyFileBack(const char* source, const char* destination, const char* aside,
                      const FileIdentity* expected, UniqueFile* held, const FileIdentity* flushed)
{
    if (source == nullptr || destination == nullptr || aside == nullptr)
        return {kNotCopiedBack, ERROR_INVALID_PARAMETER};
    if (EqualIgnoringAsciiCase(source, destination))
        return {kCopiedBack, ERROR_SUCCESS};

    const DWORD attributes = GetFileAttributesA(destination);
    const bool destinationExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!destinationExists) {
        const DWORD error = FailureCode();
        if (error != ERROR_FILE_NOT_FOUND)
            return {kNotCopiedBack, error};
    }
    // A read-only file is one its owner protected: it is refused, as a
    // plain write to it would be.
    if (destinationExists &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return {kNotCopiedBack, ERROR_ACCESS_DENIED};
    // Whatever has the aside name is not this call's to overwrite: it may be
    // the only copy of a hosts file that an earlier edit left there.
    if (Exists(aside))
        return {kNotCopiedBack, ERROR_ALREADY_EXISTS};
    {
        const DWORD error = FailureCode();
        if (error != ERROR_FILE_NOT_FOUND)
            return {kNotCopiedBack, error};
    }

    const DWORD sourceAttributes = GetFileAttributesA(source);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES)
        return {kNotCopiedBack, FailureCode()};
    if ((sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {kNotCopiedBack, ERROR_ACCESS_DENIED};
    FileIdentity sourceIdentity;
    DWORD error = ERROR_SUCCESS;
    if (flushed != nullptr && flushed->hasIndex)
        sourceIdentity = *flushed;
    else
        error = FlushToDisk(source, &sourceIdentity);
    if (error == ERROR_SUCCESS && destinationExists && !IsWindows95Family())
        error = CarrySecurity(destination, source);
    // The source takes the destination's attributes, unless it has them.
    const DWORD carried = attributes & kCarriedAttributes;
    const DWORD taken = carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL;
    if (error == ERROR_SUCCESS && destinationExists && taken != sourceAttributes &&
        !SetFileAttributesA(source, taken))
        error = FailureCode();
    if (error != ERROR_SUCCESS)
        return {kNotCopiedBack, error};
    const Placed placed = PutInPlace(source, destination, destinationExists, aside, expected, held, &error);
    if (placed == Placed::kPlaced) {
        // Success is told only of the file this call put there, not of
        // whatever stands under the name after a rename the system
        // reported but did not make.
        // Lines carried in after the rename change its size and time, not
        // its index.
        FileIdentity placedIdentity;
        if (NoteFileIdentityAt(destination, &placedIdentity) == ERROR_SUCCESS &&
            (placedIdentity.hasIndex && sourceIdentity.hasIndex ? SameIndex(placedIdentity, sourceIdentity)
                                                                 : SameFile(placedIdentity, sourceIdentity)))
            return {kCopiedBack, ERROR_SUCCESS};
        return {kNotCopiedBack, kDestinationChangedError};
    }
    // The caller keeps the source as the only copy of its bytes: it stays
    // as the caller made it.
    SetFileAttributesA(source, sourceAttributes);
    return {placed == Placed::kDestinationAside ? kDestinationAside : kNotCopiedBack,
            error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE};
}

}  // namespace netprep
