// How the hosts actions' rollback undoes its own run's edit and nothing
// else. Right after the edit, under the hosts file lock, the edit action
// writes an undo record: the fingerprint of the hosts file as the edit left
// it, the lines the edit inserted and the lines it removed. A rollback that
// finds the hosts file still as the edit left it puts the copy taken before
// the edit back, byte for byte. One that finds it changed (another program
// or the user wrote to it since) takes out the inserted lines and puts the
// removed lines back, and keeps every other line as it finds it. No
// Windows headers: the rule is tested natively.
#pragma once

#include <cstddef>

namespace netprep {

// Size and FNV-1a hash of a file's bytes: what "still as the edit left it"
// is judged by. Write times and file indexes are not: a copy-back gives the
// hosts file a new index, and some file systems keep write times to 2 s.
struct HostsFingerprint {
    unsigned long long cb;
    unsigned long long hash;
};

void StartFingerprint(HostsFingerprint* fingerprint);
void AddToFingerprint(HostsFingerprint* fingerprint, const char* bytes, size_t cb);
bool SameFingerprint(const HostsFingerprint& a, const HostsFingerprint& b);

// Room WriteUndoRecord needs for a hosts file of `cbBefore` bytes before
// the edit and `cbAfter` after it.
size_t UndoRecordSize(size_t cbBefore, size_t cbAfter);

// Writes the undo record of an edit that turned `before` into `after`
// (`insertedLines`: how many lines the edit put first; 0 for a removal, 2
// for an insertion with an IPv6 loopback line). The removed lines are
// found by walking both files in step: an edit only drops lines and puts
// its own first. Should `after` hold a line `before` lacks beyond those,
// the record says so, and a rollback of a changed hosts file then undoes
// nothing by lines. Returns the record's size.
constexpr int kMostInsertedLines = 2;
size_t WriteUndoRecord(const char* before, size_t cbBefore, const char* after, size_t cbAfter,
                       int insertedLines, char* record, size_t cbRecord);

// Reads the fingerprint a record holds. False when it is not a record.
bool ReadUndoFingerprint(const char* record, size_t cbRecord, HostsFingerprint* fingerprint);

// Room UndoEditLines needs.
size_t UndoOutputSize(size_t cbCurrent, size_t cbRecord);

enum class UndoResult {
    kUndone,       // *cbOut bytes in `out`: the hosts file without this edit
    kNothingToDo,  // the inserted lines are gone and nothing was removed
    kCannotTell,   // the record cannot say which lines the edit changed
};

// The hosts file `current` with this edit undone: the first line equal to
// each inserted one left out (line ends aside), and the removed lines
// written first, in their order, where the edits put their own lines.
UndoResult UndoEditLines(const char* current, size_t cbCurrent, const char* record,
                         size_t cbRecord, char* out, size_t* cbOut);

// What a rollback does, from what it finds.
enum class SnapshotKind {
    kCopy,         // the hosts file was copied before the edit
    kNoHostsFile,  // there was none: a mark says so
    kNone,         // neither: the edit never got that far
};

enum class RollbackStep {
    kNothing,          // the edit never changed the hosts file
    kRestoreCopy,      // still as the edit left it: the copy goes back whole
    kRemoveHostsFile,  // still as the edit left it, and there was none before
    kUndoLines,        // changed since: this edit's lines alone are undone
    kHostsFileGone,    // someone removed the hosts file since: left so
};

RollbackStep DecideRollback(bool editRecorded, SnapshotKind snapshot, bool hostsFileExists,
                            bool unchangedSinceEdit);

}  // namespace netprep
