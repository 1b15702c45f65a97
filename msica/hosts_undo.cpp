/*
 * Builds and applies the undo record for one hosts-file edit, and picks what a rollback does.
 * WriteUndoRecord fingerprints the edited bytes. It then walks the original and edited files in
 * step, writing "+" lines for the lines the edit put first and "-" lines for original lines the
 * edit dropped. ReadRecord parses the header, fingerprint and flag, which both ReadUndoFingerprint
 * and UndoEditLines rely on. UndoEditLines puts the removed lines back and takes the inserted ones
 * out of the current file. Callers size the buffers with UndoRecordSize and UndoOutputSize, and
 * Writer refuses anything past that room.
 */
#include "msica/hosts_undo.h"

#include "frame/bytes.h"

namespace netprep {

namespace {

constexpr char kRecordHeader[] = "netprep-undo 1\n";
// sizeof counts the terminating NUL, so it is subtracted to get the bytes actually written and
// compared.
constexpr size_t kRecordHeaderSize = sizeof kRecordHeader - 1;
// The header, the fingerprint's line (two 16-digit numbers) and the
// flag's line fit in this.
constexpr size_t kRecordOverhead = 64;
// 'k' means the "+" and "-" lines fully describe the edit; '?' means the edited file held lines
// they do not account for, and UndoEditLines then answers kCannotTell.
constexpr char kLinesKnown = 'k';
constexpr char kLinesUnknown = '?';
constexpr char kInsertedMark = '+';
constexpr char kRemovedMark = '-';

// The 64-bit FNV-1a offset basis and prime.
constexpr unsigned long long kFnvOffset = 14695981039346656037ull;
constexpr unsigned long long kFnvPrime = 1099511628211ull;

// One line of a file: its bytes up to the line feed, which ends it, or to
// the file's end. `cchText` leaves the line feed and a CR before it out, so
// that a line the edits rewrote with CR LF compares equal to its LF form.
struct Line {
    const char* start;
    size_t cbWhole;
    size_t cchText;
};

// Returns false once `offset` reaches `cb`; otherwise it advances `offset` past the line. For
// "a\r\nb", the first line has cbWhole 3 and cchText 1; the second has no feed, so cbWhole and
// cchText are both 1.
bool NextLine(const char* bytes, size_t cb, size_t* offset, Line* line)
{
    if (*offset >= cb)
        return false;
    const char* start = bytes + *offset;
    const size_t cbLeft = cb - *offset;
    const char* feed = FindByte(start, '\n', cbLeft);
    const size_t cbWhole = feed != nullptr ? static_cast<size_t>(feed - start) + 1 : cbLeft;
    size_t cchText = feed != nullptr ? cbWhole - 1 : cbWhole;
    if (cchText > 0 && start[cchText - 1] == '\r')
        --cchText;
    *line = Line{start, cbWhole, cchText};
    *offset += cbWhole;
    return true;
}

bool SameText(const Line& a, const char* text, size_t cchText)
{
    // Comparing lengths first keeps CompareBytes within both lines.
    return a.cchText == cchText && CompareBytes(a.start, text, cchText) == 0;
}

bool SameText(const Line& a, const Line& b) { return SameText(a, b.start, b.cchText); }

// Appends to a buffer whose size the caller computed beforehand.
struct Writer {
    char* at;
    size_t cbLeft;
    // Once false it stays false, and callers discard the output then.
    bool fits = true;

    void Put(const char* bytes, size_t cb)
    {
        if (cb > cbLeft) {
            fits = false;
            return;
        }
        CopyBytes(at, bytes, cb);
        at += cb;
        cbLeft -= cb;
    }
    void Put(char c) { Put(&c, 1); }
};

// In hexadecimal, by shifts: the 32-bit DLL has no 64-bit division.
void PutHex(Writer* writer, unsigned long long value)
{
    // Always writes all 16 digits, most significant first, zero-padded: 0x1a becomes
    // "000000000000001a". That fixed width lets ReadHex demand exactly 16.
    for (int shift = 60; shift >= 0; shift -= 4) {
        const unsigned digit = static_cast<unsigned>(value >> shift) & 0xF;
        writer->Put(static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
    }
}

// Accepts only lowercase digits, at most 16, and is true only when exactly 16 were read; the
// cursor stops after the last digit taken.
bool ReadHex(const char** cursor, const char* end, unsigned long long* value)
{
    *value = 0;
    const char* start = *cursor;
    for (; *cursor < end && *cursor - start < 16; ++*cursor) {
        const char c = **cursor;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            break;
        *value = (*value << 4) | digit;
    }
    return *cursor - start == 16;
}

// The record's parts, once read.
struct UndoRecord {
    HostsFingerprint fingerprint;
    bool linesKnown;
    // Offset of the first "+" or "-" line.
    size_t linesOffset;
};

// Expects the header, then "<16 hex> <16 hex>\n", then the flag and "\n"; anything else is false.
// linesOffset lands just past the flag line.
bool ReadRecord(const char* record, size_t cbRecord, UndoRecord* parsed)
{
    if (cbRecord < kRecordHeaderSize || CompareBytes(record, kRecordHeader, kRecordHeaderSize) != 0)
        return false;
    const char* cursor = record + kRecordHeaderSize;
    const char* end = record + cbRecord;
    if (!ReadHex(&cursor, end, &parsed->fingerprint.cb) || cursor == end || *cursor++ != ' ' ||
        !ReadHex(&cursor, end, &parsed->fingerprint.hash) || cursor == end || *cursor++ != '\n')
        return false;
    if (end - cursor < 2 || cursor[1] != '\n' || (cursor[0] != kLinesKnown && cursor[0] != kLinesUnknown))
        return false;
    parsed->linesKnown = cursor[0] == kLinesKnown;
    parsed->linesOffset = static_cast<size_t>(cursor + 2 - record);
    return true;
}

}  // namespace

void StartFingerprint(HostsFingerprint* fingerprint)
{
    fingerprint->cb = 0;
    fingerprint->hash = kFnvOffset;
}

// Feeding the bytes in pieces gives the same hash as one call, and cb accumulates the total
// length.
void AddToFingerprint(HostsFingerprint* fingerprint, const char* bytes, size_t cb)
{
    unsigned long long hash = fingerprint->hash;
    for (size_t i = 0; i < cb; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= kFnvPrime;
    }
    fingerprint->hash = hash;
    fingerprint->cb += cb;
}

bool SameFingerprint(const HostsFingerprint& a, const HostsFingerprint& b)
{
    return a.cb == b.cb && a.hash == b.hash;
}

size_t UndoRecordSize(size_t cbBefore, size_t cbAfter) { return cbBefore + cbAfter + kRecordOverhead; }

size_t WriteUndoRecord(const char* before, size_t cbBefore, const char* after, size_t cbAfter,
                       int insertedLines, char* record, size_t cbRecord)
{
    Writer writer{record, cbRecord};
    HostsFingerprint fingerprint;
    StartFingerprint(&fingerprint);
    AddToFingerprint(&fingerprint, after, cbAfter);
    writer.Put(kRecordHeader, kRecordHeaderSize);
    PutHex(&writer, fingerprint.cb);
    writer.Put(' ');
    PutHex(&writer, fingerprint.hash);
    writer.Put('\n');
    // Kept so the flag can be rewritten to '?' once the walk shows unmatched lines.
    char* flag = writer.at;
    writer.Put(kLinesKnown);
    writer.Put('\n');

    size_t afterOffset = 0;
    Line afterLine;
    bool afterLeft = NextLine(after, cbAfter, &afterOffset, &afterLine);
    // The first insertedLines lines of `after`, at most kMostInsertedLines, are recorded without
    // their line ends.
    for (int i = 0; i < insertedLines && i < kMostInsertedLines && afterLeft; ++i) {
        writer.Put(kInsertedMark);
        writer.Put(afterLine.start, afterLine.cchText);
        writer.Put('\n');
        afterLeft = NextLine(after, cbAfter, &afterOffset, &afterLine);
    }
    size_t beforeOffset = 0;
    Line beforeLine;
    // A before line equal to the next after line was kept, so both advance; otherwise it was
    // dropped. Example: before "a","b","c" and after "x","a","c" with one inserted line give "+x"
    // then "-b".
    while (NextLine(before, cbBefore, &beforeOffset, &beforeLine)) {
        if (afterLeft && SameText(beforeLine, afterLine)) {
            afterLeft = NextLine(after, cbAfter, &afterOffset, &afterLine);
            continue;
        }
        writer.Put(kRemovedMark);
        writer.Put(beforeLine.start, beforeLine.cchText);
        writer.Put('\n');
    }
    // An after line left unmatched is something the edit added beyond its own lines.
    if (afterLeft && writer.fits)
        *flag = kLinesUnknown;
    // 0 means the record did not fit; a real record is never empty because the header is always
    // written.
    return writer.fits ? cbRecord - writer.cbLeft : 0;
}

bool ReadUndoFingerprint(const char* record, size_t cbRecord, HostsFingerprint* fingerprint)
{
    UndoRecord parsed;
    if (!ReadRecord(record, cbRecord, &parsed))
        return false;
    *fingerprint = parsed.fingerprint;
    return true;
}

size_t UndoOutputSize(size_t cbCurrent, size_t cbRecord) { return cbCurrent + cbRecord; }

UndoResult UndoEditLines(const char* current, size_t cbCurrent, const char* record,
                         size_t cbRecord, char* out, size_t* cbOut)
{
    *cbOut = 0;
    UndoRecord parsed;
    if (!ReadRecord(record, cbRecord, &parsed) || !parsed.linesKnown)
        return UndoResult::kCannotTell;
    Writer writer{out, UndoOutputSize(cbCurrent, cbRecord)};

    const char* insertedText[kMostInsertedLines] = {};
    size_t cchInserted[kMostInsertedLines] = {};
    int inserted = 0;
    bool changed = false;
    size_t offset = parsed.linesOffset;
    Line line;
    // Each line must start with a mark. A "+" after a "-", a third "+", or an empty line makes the
    // record unreadable.
    while (NextLine(record, cbRecord, &offset, &line)) {
        if (line.cchText == 0)
            return UndoResult::kCannotTell;
        if (line.start[0] == kInsertedMark && inserted < kMostInsertedLines && !changed) {
            insertedText[inserted] = line.start + 1;
            cchInserted[inserted] = line.cchText - 1;
            ++inserted;
        } else if (line.start[0] == kRemovedMark) {
            // Written back as the edits write every line.
            writer.Put(line.start + 1, line.cchText - 1);
            // Removed lines go out before any of current's lines, so they land at the top.
            writer.Put("\r\n", 2);
            changed = true;
        } else {
            return UndoResult::kCannotTell;
        }
    }
    // The first line equal to each inserted one is left out.
    size_t currentOffset = 0;
    bool taken[kMostInsertedLines] = {};
    bool dropped = false;
    while (NextLine(current, cbCurrent, &currentOffset, &line)) {
        int match = 0;
        // `taken` makes each inserted line drop only its first match: with two copies of an
        // inserted line in `current`, the second copy is kept.
        while (match < inserted && (taken[match] || !SameText(line, insertedText[match], cchInserted[match])))
            ++match;
        if (match < inserted) {
            taken[match] = true;
            dropped = true;
            continue;
        }
        // Kept lines keep their own line ends (cbWhole).
        writer.Put(line.start, line.cbWhole);
    }
    if (!writer.fits)
        return UndoResult::kCannotTell;
    // Nothing was removed and no inserted line was found, so `cbOut` stays 0.
    if (!changed && !dropped)
        return UndoResult::kNothingToDo;
    *cbOut = UndoOutputSize(cbCurrent, cbRecord) - writer.cbLeft;
    return UndoResult::kUndone;
}

RollbackStep DecideRollback(bool editRecorded, SnapshotKind snapshot, bool hostsFileExists,
                            bool unchangedSinceEdit)
{
    // The checks run in order: no record, then a missing file (left missing unless none existed
    // before), then an unchanged file with a snapshot. Every other case, including an unchanged
    // file with kNone, falls to a line undo.
    if (!editRecorded)
        return RollbackStep::kNothing;
    if (!hostsFileExists)
        return snapshot == SnapshotKind::kNoHostsFile ? RollbackStep::kNothing : RollbackStep::kHostsFileGone;
    if (unchangedSinceEdit && snapshot == SnapshotKind::kCopy)
        return RollbackStep::kRestoreCopy;
    if (unchangedSinceEdit && snapshot == SnapshotKind::kNoHostsFile)
        return RollbackStep::kRemoveHostsFile;
    return RollbackStep::kUndoLines;
}

}  // namespace netprep
