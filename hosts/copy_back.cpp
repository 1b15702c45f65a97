#include "hosts/copy_back.h"

#include "frame/ascii_case.h"
#include "frame/handles.h"
#include "frame/platform_family.h"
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
// reached it.
bool FlushToDisk(const char* path)
{
    UniqueFile file(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && FlushFileBuffers(file.get());
}

FARPROC FindSystemFunction(const char* module, const char* name)
{
    const HMODULE loaded = GetModuleHandleA(module);
    return loaded != nullptr ? GetProcAddress(loaded, name) : nullptr;
}

FARPROC FindKernelFunction(const char* name) { return FindSystemFunction("KERNEL32.DLL", name); }

// Gives `source` the security descriptor of `destination`, so that the
// file in place after the rename is guarded as the former one was. A file
// system that keeps none (FAT) has nothing to carry. False, with the
// system's reason, when the descriptor cannot be read or set: the source
// must not take the name with weaker or other protection.
bool CarrySecurity(const char* destination, const char* source)
{
    const auto getSecurity =
        reinterpret_cast<GetFileSecurityAFunction>(FindSystemFunction("ADVAPI32.DLL", "GetFileSecurityA"));
    const auto setSecurity =
        reinterpret_cast<SetFileSecurityAFunction>(FindSystemFunction("ADVAPI32.DLL", "SetFileSecurityA"));
    if (getSecurity == nullptr || setSecurity == nullptr)
        return true;
    DWORD cbNeeded = 0;
    if (getSecurity(destination, kCarriedSecurity, nullptr, 0, &cbNeeded)) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED)
        return true;
    if (error != ERROR_INSUFFICIENT_BUFFER)
        return false;
    if (cbNeeded == 0 || cbNeeded > kMostSecurityBytes) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return false;
    }
    UniqueBlock descriptor(cbNeeded);
    if (descriptor.get() == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    DWORD cbRead = 0;
    if (!getSecurity(destination, kCarriedSecurity, descriptor.get(), cbNeeded, &cbRead))
        return false;
    return setSecurity(source, kCarriedSecurity, descriptor.get()) ||
           setSecurity(source, DACL_SECURITY_INFORMATION, descriptor.get());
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
    DWORD sizeHigh = 0;
    const DWORD sizeLow = GetFileSize(formerFile.get(), &sizeHigh);
    const unsigned long long cbFormer = (static_cast<unsigned long long>(sizeHigh) << 32) | sizeLow;
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return false;
    if (cbFormer == cbRead)
        return true;
    if (cbFormer < cbRead || cbFormer - cbRead > kMostAppearedBytes)
        return false;
    const size_t cbLate = static_cast<size_t>(cbFormer - cbRead);
    UniqueBlock late(cbLate);
    size_t cbGot = 0;
    if (late.get() == nullptr || !SeekBytes(formerFile.get(), cbRead) ||
        !ReadBytes(formerFile.get(), late.get(), cbLate, &cbGot) || cbGot != cbLate)
        return false;
    UniqueFile target;
    if (!OpenWithoutSharing(destination, &target))
        return false;
    // Each appended line starts a line of its own.
    char last = '\n';
    DWORD cbLast = 0;
    const LONG lastOffset = -1;
    if (SetFilePointer(target.get(), lastOffset, nullptr, FILE_END) != INVALID_SET_FILE_POINTER)
        ReadFile(target.get(), &last, 1, &cbLast, nullptr);
    SetFilePointer(target.get(), 0, nullptr, FILE_END);
    if (last != '\n' && !WriteBytes(target.get(), "\r\n", 2))
        return false;
    return WriteBytes(target.get(), late.get(), cbLate) && FlushFileBuffers(target.get());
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
    DWORD sizeHigh = 0;
    const DWORD cbAppeared = GetFileSize(target.get(), &sizeHigh);
    if (cbAppeared == INVALID_FILE_SIZE || sizeHigh != 0 || cbAppeared > kMostAppearedBytes)
        return false;
    UniqueBlock appearedBytes(cbAppeared + 1);
    UniqueBlock block(kMergeBlockBytes);
    if (appearedBytes.get() == nullptr || block.get() == nullptr)
        return false;
    size_t cbRead = 0;
    if (!ReadBytes(target.get(), appearedBytes.get(), cbAppeared, &cbRead) || cbRead != cbAppeared)
        return false;
    UniqueFile formerFile(CreateFileA(former, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!formerFile || !SeekBytes(target.get(), 0))
        return false;
    // Each appended line starts a line of its own.
    char last = '\n';
    for (;;) {
        size_t cbBlock = 0;
        if (!ReadBytes(formerFile.get(), block.get(), kMergeBlockBytes, &cbBlock))
            return false;
        if (cbBlock == 0)
            break;
        last = block.get()[cbBlock - 1];
        if (!WriteBytes(target.get(), block.get(), cbBlock))
            return false;
    }
    if (last != '\n' && cbAppeared != 0 && !WriteBytes(target.get(), "\r\n", 2))
        return false;
    return WriteBytes(target.get(), appearedBytes.get(), cbAppeared) && SetEndOfFile(target.get()) &&
           FlushFileBuffers(target.get());
}

// Windows 95 has no working MoveFileExA, so the destination goes aside
// first, the source takes its place, and only then is the former file
// deleted. Should the source fail to move in, the former file is moved
// back.
Placed MoveInBySteps(const char* source, const char* destination, const char* aside,
                     const FileIdentity* expected)
{
    if (!MoveFileA(destination, aside))
        return Placed::kNotPlaced;
    // Written to after the caller's check and before the move: not the
    // file the caller read.
    FileIdentity asideIdentity;
    const bool changed = expected != nullptr &&
                         (!NoteFileIdentityAt(aside, &asideIdentity) || !SameFile(asideIdentity, *expected));
    if (changed || !MoveFileA(source, destination)) {
        const DWORD error = changed ? kDestinationChangedError : GetLastError();
        Placed placed = Placed::kNotPlaced;
        if (!MoveFileA(aside, destination)) {
            placed = Placed::kDestinationAside;
            if (Exists(destination) && TakeInAppearedFile(aside, destination)) {
                SetFileAttributesA(aside, FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(aside);
                placed = Placed::kNotPlaced;
                SetLastError(kDestinationChangedError);
                return placed;
            }
        }
        SetLastError(error);
        return placed;
    }
    DeleteFileA(aside);
    return Placed::kPlaced;
}

// Gives the source a name that was free: one that another program took
// meanwhile is left to it (MoveFileA never replaces), and told as a change.
Placed MoveToFreeName(const char* source, const char* destination)
{
    if (MoveFileA(source, destination))
        return Placed::kPlaced;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        SetLastError(kDestinationChangedError);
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
Placed PutInPlace(const char* source, const char* destination, bool destinationExists,
                  const char* aside, const FileIdentity* expected, UniqueFile* held)
{
    const bool windows95 = IsWindows95Family();
    const auto moveFileEx =
        windows95 ? nullptr : reinterpret_cast<MoveFileExAFunction>(FindKernelFunction("MoveFileExA"));
    const auto createHardLink =
        windows95 ? nullptr : reinterpret_cast<CreateHardLinkAFunction>(FindKernelFunction("CreateHardLinkA"));
    // A program that holds the destination without delete sharing (a
    // scanner, a C runtime's reader) makes every rename over it fail: asked
    // first, so that no second name is made on a file that then could not
    // lose it again.
    if (moveFileEx != nullptr && destinationExists) {
        UniqueFile probe(CreateFileA(destination, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe)
            return Placed::kNotPlaced;
    }
    const bool linked = moveFileEx != nullptr && createHardLink != nullptr && destinationExists &&
                        expected != nullptr && expected->exists && createHardLink(aside, destination, nullptr);
    if (held != nullptr)
        held->reset();
    // The last look before the rename: the destination must still be the
    // file the caller read, or still be missing.
    if (expected != nullptr) {
        FileIdentity now;
        const bool looked = NoteFileIdentityAt(destination, &now);
        const DWORD error = GetLastError();
        if (!looked || !SameFile(now, *expected) || now.exists != destinationExists) {
            if (linked)
                DeleteFileA(aside);
            SetLastError(looked ? kDestinationChangedError : error);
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
        const DWORD error = GetLastError();
        if (linked)
            DeleteFileA(aside);
        if (error != ERROR_CALL_NOT_IMPLEMENTED) {
            SetLastError(!destinationExists && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
                             ? kDestinationChangedError
                             : error);
            return Placed::kNotPlaced;
        }
    }
    return destinationExists ? MoveInBySteps(source, destination, aside, expected)
                             : MoveToFreeName(source, destination);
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

bool NoteFileIdentity(HANDLE file, FileIdentity* identity)
{
    *identity = FileIdentity();
    // Looked up at run time; on Windows 95 a FAT file's index is made up
    // anew at each open, so only size and time are compared there.
    const auto getInformation = IsWindows95Family()
                                    ? nullptr
                                    : reinterpret_cast<GetFileInformationByHandleFunction>(
                                          FindKernelFunction("GetFileInformationByHandle"));
    if (getInformation != nullptr) {
        BY_HANDLE_FILE_INFORMATION information;
        if (!getInformation(file, &information))
            return false;
        identity->exists = true;
        identity->hasIndex = true;
        identity->volume = information.dwVolumeSerialNumber;
        identity->indexHigh = information.nFileIndexHigh;
        identity->indexLow = information.nFileIndexLow;
        identity->size = (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) |
                         information.nFileSizeLow;
        identity->lastWrite = information.ftLastWriteTime;
        identity->links = information.nNumberOfLinks;
        return true;
    }
    DWORD sizeHigh = 0;
    SetLastError(NO_ERROR);
    const DWORD sizeLow = GetFileSize(file, &sizeHigh);
    if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return false;
    if (!GetFileTime(file, nullptr, nullptr, &identity->lastWrite))
        return false;
    identity->exists = true;
    identity->size = (static_cast<unsigned long long>(sizeHigh) << 32) | sizeLow;
    return true;
}

bool NoteFileIdentityAt(const char* path, FileIdentity* identity)
{
    *identity = FileIdentity();
    // Asking for the attributes alone meets no other program's sharing on
    // the NT family; Windows 95 knows no such access, nor delete sharing.
    const bool windows95 = IsWindows95Family();
    UniqueFile file(CreateFileA(path, windows95 ? GENERIC_READ : FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | (windows95 ? 0 : FILE_SHARE_DELETE),
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return NoteFileIdentity(file.get(), identity);
}

bool SameIndex(const FileIdentity& one, const FileIdentity& other)
{
    return one.exists && other.exists && one.volume == other.volume && one.indexHigh == other.indexHigh &&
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

int CopyFileBack(const char* source, const char* destination, const char* aside,
                 const FileIdentity* expected, UniqueFile* held)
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

    // A file that is no longer the one the caller read is not worth the
    // preparation below; the last look comes again just before the rename.
    if (expected != nullptr) {
        FileIdentity now;
        if (!NoteFileIdentityAt(destination, &now))
            return kNotCopiedBack;
        if (!SameFile(now, *expected) || now.exists != destinationExists) {
            SetLastError(kDestinationChangedError);
            return kNotCopiedBack;
        }
    }

    const DWORD sourceAttributes = GetFileAttributesA(source);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES)
        return kNotCopiedBack;
    if ((sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return kNotCopiedBack;
    }
    if (!FlushToDisk(source))
        return kNotCopiedBack;

    if (destinationExists && !IsWindows95Family() && !CarrySecurity(destination, source))
        return kNotCopiedBack;
    if (destinationExists) {
        const DWORD carried = attributes & kCarriedAttributes;
        if (!SetFileAttributesA(source, carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL))
            return kNotCopiedBack;
    }
    FileIdentity sourceIdentity;
    if (!NoteFileIdentityAt(source, &sourceIdentity))
        return kNotCopiedBack;
    const Placed placed = PutInPlace(source, destination, destinationExists, aside, expected, held);
    if (placed == Placed::kPlaced) {
        // Success is told only of the file this call put there, not of
        // whatever stands under the name after a rename the system
        // reported but did not make.
        // Lines carried in after the rename change its size and time, not
        // its index.
        FileIdentity placedIdentity;
        if (NoteFileIdentityAt(destination, &placedIdentity) &&
            (placedIdentity.hasIndex && sourceIdentity.hasIndex ? SameIndex(placedIdentity, sourceIdentity)
                                                                 : SameFile(placedIdentity, sourceIdentity)))
            return kCopiedBack;
        SetLastError(kDestinationChangedError);
        return kNotCopiedBack;
    }
    // The caller keeps the source as the only copy of its bytes: it stays
    // as the caller made it. The reason the move failed stays the last
    // error.
    const DWORD error = GetLastError();
    SetFileAttributesA(source, sourceAttributes);
    SetLastError(error);
    return placed == Placed::kDestinationAside ? kDestinationAside : kNotCopiedBack;
}

}  // namespace netprep
