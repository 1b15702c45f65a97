// Putting a rewritten file in place without ever leaving the destination
// half written.
#pragma once

#include <windows.h>

namespace netprep {

// Opens a file to read from its start, as the C runtime's fopen would share
// it: others may go on reading and writing it. INVALID_HANDLE_VALUE on
// failure, with the system's reason in the last-error code.
HANDLE OpenFileToRead(const char* path);

// Whether a file written from its start now holds exactly `cbExpected`
// bytes. Not every layer reports a short write on a full disk (Wine's C
// runtime took 8,192 of 11,500 bytes and answered success), so every file
// written is measured before it is used. When it falls short, the last
// error is ERROR_DISK_FULL.
bool WrittenFileHolds(HANDLE file, unsigned long long cbExpected);

// What CopyFileBack did.
constexpr int kCopiedBack = 1;
constexpr int kNotCopiedBack = 0;
constexpr int kDestinationAside = -1;

// Makes `destination` hold exactly the bytes of `source` by putting the
// source file itself in the destination's place: its bytes are flushed to
// the disk first, it takes the destination's former attributes, and then
// its name. The destination's bytes are thus never copied or half written.
// The source must lie on the destination's volume; the callers keep it
// beside the destination.
//
// How the source takes the name:
// - Windows NT family with ReplaceFileA (Windows 2000 and later): one
//   ReplaceFileA, with `aside` as its backup name, so that the destination
//   keeps its security descriptor (owner and ACL), its creation time, its
//   object identifier and its compressed or encrypted state; the backup is
//   deleted afterwards. (Wine's ReplaceFileA only renames, as the next line
//   does: there the file in place is the source, with its creation time.)
// - Windows NT family without it (NT 4.0): one MoveFileExA that replaces
//   the destination; the file in place is the source, with its creation
//   time.
// - Windows 95, which has neither: the destination is renamed to `aside`,
//   the source to the destination, and `aside` is deleted.
// `aside` must be free beforehand: a file of that name is never
// overwritten. Should the process end between the steps, the destination's
// former file is under `aside` and the destination missing; the hosts edits
// put it back before anything else (RepairInterruptedReplace).
//
// kCopiedBack (1): the destination now holds the source's bytes, and the
//    source's name is free again (also when the two paths are the same apart
//    from the case of ASCII letters; then nothing is touched). `aside` is
//    free too, unless it could not be deleted: then it holds the
//    destination's former file.
// kNotCopiedBack (0): the destination is the same file as before, with the
//    same bytes, and the source is where it was, with its bytes: the source
//    could not be opened or flushed, `aside` is taken, the destination is
//    read-only or cannot be replaced (held open by another program, say).
//    Should a failed ReplaceFileA have left a file under `aside` although
//    the destination is in place, it stays there for the hosts edits'
//    repair to judge.
// kDestinationAside (-1): the destination is missing. Its former file is
//    under `aside` (the system refused to rename it back after the source
//    failed to take its place), and the source is where it was.
int CopyFileBack(const char* source, const char* destination, const char* aside);

}  // namespace netprep
