// Putting a rewritten file in place without ever leaving the destination
// half written.
#pragma once

#include "frame/handles.h"

#include <windows.h>

namespace netprep {

// Opens a file to read from its start, as the C runtime's fopen would share
// it: others may go on reading and writing it. INVALID_HANDLE_VALUE on
// failure, with the system's reason in the last-error code.
HANDLE OpenFileToRead(const char* path);

// Whether a file written from its start now holds exactly `cbExpected`
// bytes: ERROR_SUCCESS, ERROR_DISK_FULL when it falls short, or the code
// of the size query that failed. Not every layer reports a short write on
// a full disk (Wine's C runtime took 8,192 of 11,500 bytes and answered
// success), so every file written is measured before it is used.
DWORD WrittenFileHolds(HANDLE file, unsigned long long cbExpected);

// Which file a path names, as far as the system tells: its size and last
// write time everywhere, and on the NT family its file index too, which
// tells a file renamed over it from one written in place. An index is
// unique within a volume; the files compared here lie in one folder. On
// Windows 95 the index of a FAT file is not kept, so size and time are all
// there is.
struct FileIdentity {
    bool exists = false;
    bool hasIndex = false;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    unsigned long long size = 0;
    FILETIME lastWrite = {0, 0};
    // The names the file has; 1 where the system does not tell.
    DWORD links = 1;
};

// The identity of an open file: ERROR_SUCCESS, or the system's reason
// when it cannot be read.
DWORD NoteFileIdentity(HANDLE file, FileIdentity* identity);
// Writes a file's bytes through to the disk on the handle that wrote them,
// then notes its identity: what CopyFileBack otherwise opens the source
// again to do. ERROR_SUCCESS, or the system's reason.
DWORD FlushWrittenFile(HANDLE file, FileIdentity* identity);
// The identity of the file `path` names now: `exists` false when there is
// none. ERROR_SUCCESS, or the system's reason when the path cannot be
// looked at.
DWORD NoteFileIdentityAt(const char* path, FileIdentity* identity);
bool SameFile(const FileIdentity& one, const FileIdentity& other);
// Whether both have the same file index: the same file, whatever was
// written to it.
bool SameIndex(const FileIdentity& one, const FileIdentity& other);

// The code of a copy-back refused because the destination is no longer
// the file the caller read: another program wrote, replaced or created it
// meanwhile. As with a file held by another program, the caller may make
// its rewrite again from the start.
constexpr DWORD kDestinationChangedError = ERROR_SHARING_VIOLATION;

// What CopyFileBack did, and why when it did not put the source in place:
// `code` is ERROR_SUCCESS with kCopiedBack, and otherwise the reason.
constexpr int kCopiedBack = 1;
constexpr int kNotCopiedBack = 0;
constexpr int kDestinationAside = -1;
struct CopyBack {
    int outcome;
    DWORD code;
};

// Makes `destination` hold exactly the bytes of `source` by putting the
// source file itself in the destination's place: its bytes are flushed to
// the disk first, it takes the destination's former attributes (and on
// the NT family its security descriptor), and then its name. The
// destination's bytes are thus never copied or half written. The source
// must lie on the destination's volume; the callers keep it beside the
// destination.
//
// `expected`, when not null, is the destination as the caller read it
// (`exists` false: there was none). The source takes the name only while
// the destination is still that file; otherwise the result is
// kNotCopiedBack with kDestinationChangedError, and nothing has moved. A
// destination that appeared meanwhile is never replaced. `held`, when not
// null, is the caller's handle on the destination, which keeps other
// writers out while the source is made ready; it is closed just before the
// last look and the rename, which no system makes over an open file.
//
// How the source takes the name:
// - Windows NT family: one MoveFileExA that renames it over the
//   destination (without replacing when there was none), so that a reader,
//   or a writer that creates the file when it is missing, always finds the
//   former file or the new one under the name. Where the system makes hard
//   links, the former file keeps the aside name as a second name through
//   the rename, so that lines another program appended in the moment
//   between the last look and the rename are carried into the new file. (ReplaceFileA is not used:
//   it moves the destination aside and the source in as two renames on some
//   systems, Wine among them, and between them the name stands missing.)
// - Windows 95, which has no such rename: the destination is renamed to
//   `aside`, the source to the destination, and `aside` is deleted. Should
//   the destination change between the caller's check and its move aside,
//   it is moved back; should another program create a file under the name
//   while it stands free, the former file's bytes and then that program's
//   are put into that file, so that neither is lost; both answer
//   kNotCopiedBack with kDestinationChangedError.
// `aside` must be free beforehand: a file of that name is never
// overwritten. Should the process end between the steps, the destination's
// former file is under `aside` and the destination missing; the hosts edits
// put it back before anything else (RepairInterruptedReplace).
//
// kCopiedBack (1): the destination is the source's file, checked after the
//    rename, and the source's name is free again (also when the two paths
//    are the same apart from the case of ASCII letters; then nothing is
//    touched). `aside` is free too, unless it could not be deleted: then it
//    holds the destination's former file.
// kNotCopiedBack (0): the destination is the file it was before, or the
//    one another program made (kDestinationChangedError), and the source is
//    where it was, with its bytes: the source could not be opened or
//    flushed, `aside` is taken, the destination is read-only or cannot be
//    replaced (held open by another program, say).
// kDestinationAside (-1, Windows 95 only): the destination is missing, or
//    another program's new file stands under its name. Its former file is
//    under `aside` (the system refused to rename it back after the source
//    failed to take its place), and the source is where it was.
//
// `flushed`, when not null and known by its index, is the source's
// identity as FlushWrittenFile noted it: the source is already on the disk
// and is not opened again. Without an index (Windows 95, whose FAT file
// gets its time when it is closed) the source is flushed and noted here.
CopyBack CopyFileBack(const char* source, const char* destination, const char* aside,
                      const FileIdentity* expected = nullptr, UniqueFile* held = nullptr,
                      const FileIdentity* flushed = nullptr);

}  // namespace netprep
