#include "hosts/hosts_repair.h"

#include "frame/bytes.h"
#include "frame/export_call.h"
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

RewriteCheck CheckFileRewriteOf(const char* older, const char* newer)
{
    UniqueFile olderFile(OpenFileToRead(older));
    if (!olderFile)
        return RewriteCheck::kCannotTell;
    UniqueFile newerFile(OpenFileToRead(newer));
    if (!newerFile)
        return RewriteCheck::kCannotTell;
    return CheckRewriteOf(olderFile.get(), newerFile.get());
}

// The aside file is the former hosts file: deleted, whatever attributes
// the hosts file gave it.
bool DeleteAside(const char* aside)
{
    SetFileAttributesA(aside, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(aside) != FALSE;
}

// Frees the aside name without deleting what it holds. The kept copy may
// be the only one of someone's lines: it loses the hidden and system
// attributes the hosts file gave it, so that a user finds it, and the
// support log names it.
bool KeepAsideUnderUniqueName(const char* hosts, const char* aside)
{
    char folder[MAX_PATH];
    char kept[MAX_PATH];
    if (!FolderOf(hosts, folder) || GetTempFileNameA(folder, kKeptAsidePrefix, 0, kept) == 0)
        return false;
    // The name is reserved by an empty file; MoveFileA wants it free.
    DeleteFileA(kept);
    if (!MoveFileA(aside, kept))
        return false;
    SetFileAttributesA(kept, FILE_ATTRIBUTE_NORMAL);
    char note[kNoteSize];
    FormatText(note, sizeof note, "kept a former hosts file that differs from the hosts file as %s", kept);
    LogNote(note);
    return true;
}

}  // namespace

bool RepairInterruptedReplace(const char* hosts, const char* aside)
{
    const DWORD asideAttributes = GetFileAttributesA(aside);
    if (asideAttributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    if ((asideAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    if (GetFileAttributesA(hosts) == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            return false;
        return MoveFileA(aside, hosts) != FALSE;
    }
    switch (CheckFileRewriteOf(aside, hosts)) {
    case RewriteCheck::kRewrite:
        return DeleteAside(aside);
    case RewriteCheck::kNotARewrite:
        return KeepAsideUnderUniqueName(hosts, aside);
    case RewriteCheck::kCannotTell:
        break;
    }
    return false;
}

}  // namespace netprep
