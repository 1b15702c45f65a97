#include "hosts/hosts_repair.h"

#include "frame/bytes.h"
#include "frame/export_call.h"
#include "frame/failure_code.h"
#include "frame/format_text.h"
#include "frame/handles.h"
#include "hosts/copy_back.h"
#include "hosts/hosts_lines.h"

#include <windows.h>

namespace netprep {

namespace {

// A note of the support log: its text and a path.
constexpr size_t kNoteSize = MAX_PATH + 80;

// The folder part of `path`, backslash included, in `folder` (MAX_PATH
// bytes). False when there is none or it does not fit.
bool FolderOf(const char* path, char* folder)
{
    const char* separator = nullptr;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '\\')
            separator = c;
    if (separator == nullptr)
        return false;
    const size_t cchFolder = static_cast<size_t>(separator - path) + 1;
    if (cchFolder >= MAX_PATH)
        return false;
    CopyBytes(folder, path, cchFolder);
    folder[cchFolder] = '\0';
    return true;
}

// Whether `newer` is a rewrite of `older`; *error says why when that cannot
// be told.
RewriteCheck CheckFileRewriteOf(const char* older, const char* newer, DWORD* error)
{
    UniqueFile olderFile(OpenFileToRead(older));
    if (!olderFile) {
        *error = FailureCode();
        return RewriteCheck::kCannotTell;
    }
    UniqueFile newerFile(OpenFileToRead(newer));
    if (!newerFile) {
        *error = FailureCode();
        return RewriteCheck::kCannotTell;
    }
    ByteFileError readError = kByteFileOk;
    const RewriteCheck check = CheckRewriteOf(olderFile.get(), newerFile.get(), &readError);
    if (check == RewriteCheck::kCannotTell)
        *error = readError != kByteFileOk ? readError : ERROR_READ_FAULT;
    return check;
}

// The aside file is the former hosts file: deleted, whatever attributes
// the hosts file gave it.
DWORD DeleteAside(const char* aside)
{
    SetFileAttributesA(aside, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(aside) ? ERROR_SUCCESS : FailureCode();
}

// Frees the aside name without deleting what it holds. The kept copy may
// be the only one of someone's lines: it loses the hidden and system
// attributes the hosts file gave it, so that a user finds it, and the
// support log names it.
DWORD KeepAsideUnderUniqueName(const char* hosts, const char* aside)
{
    char folder[MAX_PATH];
    char kept[MAX_PATH];
    if (!FolderOf(hosts, folder))
        return ERROR_BAD_PATHNAME;
    if (GetTempFileNameA(folder, kKeptAsidePrefix, 0, kept) == 0)
        return FailureCode();
    // The name is reserved by an empty file; MoveFileA wants it free.
    DeleteFileA(kept);
    if (!MoveFileA(aside, kept))
        return FailureCode();
    SetFileAttributesA(kept, FILE_ATTRIBUTE_NORMAL);
    char note[kNoteSize];
    FormatText(note, sizeof note, "kept a former hosts file that differs from the hosts file as %s", kept);
    LogNote(note);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD RepairInterruptedReplace(const char* hosts, const char* aside)
{
    const DWORD asideAttributes = GetFileAttributesA(aside);
    if (asideAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = FailureCode();
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    if ((asideAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return ERROR_ACCESS_DENIED;
    if (GetFileAttributesA(hosts) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = FailureCode();
        if (error != ERROR_FILE_NOT_FOUND)
            return error;
        return MoveFileA(aside, hosts) ? ERROR_SUCCESS : FailureCode();
    }
    DWORD error = ERROR_SUCCESS;
    switch (CheckFileRewriteOf(aside, hosts, &error)) {
    case RewriteCheck::kRewrite:
        return DeleteAside(aside);
    case RewriteCheck::kNotARewrite:
        return KeepAsideUnderUniqueName(hosts, aside);
    case RewriteCheck::kCannotTell:
        break;
    }
    return error;
}

}  // namespace netprep
