// A hosts file read and written by the platform's text rules over its
// bytes (hosts/byte_file.h): a CR LF pair reads as one line feed, the byte 0x1A ends the text,
// and every line feed is written as CR LF. What follows a 0x1A is not text,
// yet it is still the file's, so it can be read as it is (NextRawBytes).
// Doing this here rather than in a text-mode stream keeps two things exact:
// a line's length is a byte count, so a zero byte (a hosts file saved as
// UTF-16, say) is carried like any other byte, and the file offset of every
// line is known, so a very long line can be read ahead and then read again.
// No Windows headers (only the GCC and Clang builtins), so it also builds
// natively for sanitizers and fuzzers.
#pragma once

#include "frame/ascii_case.h"
#include "hosts/byte_file.h"

#include <cstddef>
#include <cstdint>

// The 64-bit DLL scans sixteen bytes at a time with SSE2, which every
// x86-64 processor and system has. The 32-bit DLL, which also runs on
// processors without it, and the native build that stands in for it
// (NETPREP_SCAN_WORD), scan a word at a time.
#if defined(__SSE2__) && defined(__x86_64__) && !defined(NETPREP_SCAN_WORD)
#define NETPREP_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace netprep {

// ---- The two scans ----------------------------------------------------------
// Every pass over a hosts file asks two things of the bytes ahead: where
// does the line end (or, for a pass that takes every line end, the text),
// and could the name stand here? Ordinary text makes up
// nearly all of a large hosts file, so both step over it a machine word at
// a time (four bytes in the 32-bit DLL, eight in the 64-bit one) and look
// at a byte alone only where a word holds one that may answer.

// The native test build defines NETPREP_SCAN_WORD as a four-byte type too,
// so that a 64-bit machine also runs the scans as the 32-bit DLL does.
#if defined(NETPREP_SCAN_WORD)
using Word = NETPREP_SCAN_WORD;
#else
using Word = size_t;
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "FirstFlaggedByte counts bytes from the low end of a word");

constexpr Word kOnes = static_cast<Word>(-1) / 0xFF;
constexpr Word kHighBits = kOnes * 0x80;

inline Word LoadWord(const char* bytes)
{
    Word word;
    // A fixed-size copy the compiler makes one load, with no call.
    __builtin_memcpy(&word, bytes, sizeof word);
    return word;
}

// Non-zero when one of the word's bytes equals `c`. The lowest flag set is
// exact; flags above it may be false.
inline Word HasByte(Word word, unsigned char c)
{
    const Word v = word ^ (kOnes * c);
    return (v - kOnes) & ~v & kHighBits;
}

// Trailing zero bits in whichever type the word is: no helper call on any build.
inline size_t TrailingZeros(unsigned int v) { return static_cast<size_t>(__builtin_ctz(v)); }
inline size_t TrailingZeros(unsigned long v) { return static_cast<size_t>(__builtin_ctzl(v)); }
inline size_t TrailingZeros(unsigned long long v) { return static_cast<size_t>(__builtin_ctzll(v)); }

// The place, in memory order, of the lowest byte flagged in `flags` (not 0).
inline size_t FirstFlaggedByte(Word flags) { return TrailingZeros(flags) / 8; }

// One step of a scan: how many bytes it looks at, and which of them equal
// `c` once `orBits` is set in each, as flags. The lowest flag set is exact;
// First gives its byte's place.
#if defined(NETPREP_SCAN_SSE2)
struct ScanStep {
    static constexpr size_t kBytes = 16;
    using Flags = unsigned;
    static Flags Match(const char* bytes, unsigned char orBits, unsigned char c)
    {
        const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                                       _mm_set1_epi8(static_cast<char>(orBits)));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)))));
    }
    static size_t First(Flags flags) { return TrailingZeros(flags); }
};
#else
struct ScanStep {
    static constexpr size_t kBytes = sizeof(Word);
    using Flags = Word;
    static Flags Match(const char* bytes, unsigned char orBits, unsigned char c)
    {
        return HasByte(LoadWord(bytes) | kOnes * orBits, c);
    }
    static size_t First(Flags flags) { return FirstFlaggedByte(flags); }
};
#endif

// The text rules end a file at this byte.
constexpr char kEndOfFileMark = '\x1A';

// The place of the first line feed or 0x1A in bytes[0, count), or count.
inline size_t FindLineEndOrMark(const char* bytes, size_t count)
{
    // LF (0x0A) and the mark (0x1A) differ in this bit alone, so one test
    // finds both, and nothing else.
    constexpr unsigned char kMarkBit = 0x10;
    static_assert(('\n' | kMarkBit) == kEndOfFileMark, "one test finds both LF and 0x1A");
    size_t i = 0;
    for (; i + ScanStep::kBytes <= count; i += ScanStep::kBytes) {
        const ScanStep::Flags flags = ScanStep::Match(bytes + i, kMarkBit, kEndOfFileMark);
        if (flags != 0)
            return i + ScanStep::First(flags);
    }
    for (; i < count; ++i)
        if (bytes[i] == '\n' || bytes[i] == kEndOfFileMark)
            return i;
    return count;
}

// The place of the first 0x1A in bytes[0, count), or count: where the text
// ends for a pass that takes any line end as it is.
inline size_t FindEndOfFileMark(const char* bytes, size_t count)
{
    size_t i = 0;
    for (; i + ScanStep::kBytes <= count; i += ScanStep::kBytes) {
        const ScanStep::Flags flags = ScanStep::Match(bytes + i, 0, kEndOfFileMark);
        if (flags != 0)
            return i + ScanStep::First(flags);
    }
    for (; i < count; ++i)
        if (bytes[i] == kEndOfFileMark)
            return i;
    return count;
}

// How far bytes[0, count), which begins a line, holds whole lines that
// each end in CR LF, before the first 0x1A: the place after the last line
// feed of them, or 0. A line that ends in a bare LF ends them too, since
// the pass writes its line end anew.
#if defined(NETPREP_SCAN_SSE2)
inline size_t EndOfCrLfLines(const char* bytes, size_t count)
{
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i mark = _mm_set1_epi8(kEndOfFileMark);
    size_t end = 0;
    // 1 when the byte before the step is a CR.
    unsigned crBefore = 0;
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const unsigned lineFeeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed)));
        const unsigned carriageReturns =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, carriageReturn)));
        const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, mark))) |
                               (lineFeeds & ~((carriageReturns << 1) | crBefore));
        // Only the line feeds before the first stop count.
        const unsigned counted = stops != 0 ? lineFeeds & ((stops & (0u - stops)) - 1) : lineFeeds;
        if (counted != 0)
            end = i + (31 - static_cast<size_t>(__builtin_clz(counted))) + 1;
        if (stops != 0)
            return end;
        crBefore = carriageReturns >> 15;
    }
    for (; i < count; ++i) {
        if (bytes[i] == kEndOfFileMark)
            break;
        if (bytes[i] == '\n') {
            if (i == 0 || bytes[i - 1] != '\r')
                break;
            end = i + 1;
        }
    }
    return end;
}
#else
inline size_t EndOfCrLfLines(const char* bytes, size_t count)
{
    size_t taken = 0;
    for (;;) {
        const size_t end = taken + FindLineEndOrMark(bytes + taken, count - taken);
        if (end == count || bytes[end] != '\n' || end == taken || bytes[end - 1] != '\r')
            return taken;
        taken = end + 1;
    }
}
#endif

// A name's first and last bytes, `distance` apart: wherever the name
// occurs, ASCII letters in either case, they stand so.
struct BytePair {
    unsigned char first;
    unsigned char last;
    size_t distance;
};

// The pair of a name of at least one character.
inline BytePair EndsOf(const char* name, size_t cchName)
{
    return {static_cast<unsigned char>(name[0]), static_cast<unsigned char>(name[cchName - 1]),
            cchName - 1};
}

// The first place i in bytes[0, count) where `pair` stands (its first byte
// at i, its last at i + distance); when there is none, the first place
// where it would no longer fit: count - distance, or 0.
inline size_t FindBytePair(const char* bytes, size_t count, const BytePair& pair)
{
    // ASCII letters differ in case by this bit alone. With it set in every
    // byte, one test finds the first letter in both cases (and, for a first
    // byte that is no letter, the one other byte that differs from it
    // there, which the test of the byte alone turns away).
    constexpr unsigned char kCaseBit = 0x20;
    const unsigned char first = FoldAscii(pair.first);
    const unsigned char last = FoldAscii(pair.last);
    const unsigned char either = static_cast<unsigned char>(first | kCaseBit);
    const size_t limit = count > pair.distance ? count - pair.distance : 0;
    size_t i = 0;
    while (i < limit) {
        // A step at a time while one is there to read, though the pair
        // fits at fewer places: a flag past `limit` only ends the search.
        if (i + ScanStep::kBytes <= count) {
            const ScanStep::Flags flags = ScanStep::Match(bytes + i, kCaseBit, either);
            if (flags == 0) {
                i += ScanStep::kBytes;
                continue;
            }
            i += ScanStep::First(flags);
            if (i >= limit)
                break;
        }
        if (FoldAscii(static_cast<unsigned char>(bytes[i])) == first &&
            FoldAscii(static_cast<unsigned char>(bytes[i + pair.distance])) == last)
            return i;
        ++i;
    }
    return limit;
}

// ---- Reading ----------------------------------------------------------------

// What the first bytes of a file say about its text. A UTF-8 mark (EF BB
// BF) is written by editors that save UTF-8 "with signature"; Windows reads
// it only as the file's first three bytes, so it is kept there and the text
// begins after it. A UTF-16 mark (FF FE or FE FF, "Unicode") means every
// character is two bytes: a line feed there is 0A 00 or 00 0A, which the
// byte rules would tear apart.
enum class ByteOrderMark {
    kNone,
    kUtf8,   // EF BB BF, stepped over
    kUtf16,  // FF FE or FE FF, left unread
};

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr size_t kCbUtf8Mark = 3;

// One line of the text that lies wholly in the source's block.
struct TextLine {
    const char* bytes;   // where it starts in the block
    size_t cchContent;   // its text before the line end; a lone CR is text
    size_t cbRaw;        // the bytes it takes in the file, line end included
    bool hasLineFeed;    // the last line of a file may lack one
    bool rawIsWritten;   // its bytes in the file are what the sink writes for it
};

enum class LineRead {
    kLine,         // a line in `*line`
    kNeedsRefill,  // the line goes on past the block: Refill() and ask again
    kLongLine,     // the line is longer than the block: read it with NextChunk
    kEnd,          // no more text
};

enum class ChunkRead {
    kMore,      // the line goes on after this part
    kLineFeed,  // the line ended with a line feed, which is not in the part
    kEnd,       // the text ended with the line (end of file or 0x1A)
    kFailed,    // a read error
};

// Reads a file's bytes by the text rules, one block at a time, into
// storage the caller provides.
class TextSource {
public:
    // `file` may be null: then there is no text at all.
    TextSource(ByteFile file, char* block, size_t cbBlock);

    // Takes the file's offset as the text's start, once. False when the
    // file cannot seek (a pipe, say): coming back to a line read ahead
    // would then be impossible.
    bool Begin();

    // Right after Begin: reads the file's first block and tells what mark
    // the text begins with, stepping over a UTF-8 one. False on a read
    // error.
    bool TakeByteOrderMark(ByteOrderMark* mark);

    // The next line, when it lies wholly in the block. Inline: it runs once
    // per line of the file.
    inline LineRead NextLine(TextLine* line);

    // Passes over the complete lines ahead whose bytes are already what the
    // sink writes for them (CR LF line ends, no 0x1A) and that hold no
    // `pair`, the same on every call. Returns their byte count; they lie at
    // NextByte() as it was.
    size_t TakeVerbatimLines(const BytePair& pair) { return TakeLinesWithout(pair, true); }

    // The same, whatever the lines' ends: for a pass that only asks
    // whether a line holds the name.
    size_t PassLinesWithout(const BytePair& pair) { return TakeLinesWithout(pair, false); }

    // The next unread byte, and the end of what the block holds.
    const char* NextByte() const { return block_ + next_; }
    const char* BlockEnd() const { return block_ + end_; }

    // Keeps the unread bytes, moved to the block's start, and reads more
    // after them. False on a read error, which is never taken for the end
    // of the file.
    bool Refill();

    // The next part of the current line's text; a CR LF at its end is left
    // out and reported as kLineFeed. For lines longer than the block.
    ChunkRead NextChunk(const char** text, size_t* cchText);

    // After NextChunk gave kLineFeed: whether the line ended in CR LF, as
    // the sink writes it, rather than in a bare line feed.
    bool ChunkEndedInCrLf() const { return chunkEndedInCrLf_; }

    // Whether the text ended at a 0x1A rather than at the end of the file.
    bool EndedAtMark() const { return endedAtMark_; }

    // Once the text has ended at a 0x1A: the mark and every byte after it,
    // as they are in the file, a block at a time. *cb is 0 at the file's
    // end. False on a read error.
    bool NextRawBytes(const char** bytes, size_t* cb);

    // A place to come back to after reading ahead.
    struct Mark {
        long long offset;       // file offset of the next unread byte
        long long blockOffset;  // file offset of block[0] then
        size_t next;
    };
    Mark Here() const;
    // False when the file cannot seek back there.
    bool Return(const Mark& mark);

    // Why the last call that failed did: the byte layer's code, or
    // kByteFileOk while none has.
    ByteFileError Error() const { return error_; }

private:
    bool SeekTo(long long offset);
    size_t TakeLinesWithout(const BytePair& pair, bool crLfOnly);

    ByteFile file_;
    ByteFileError error_ = kByteFileOk;
    char* block_;
    size_t cbBlock_;
    size_t next_ = 0;            // block_[next_, end_) is read but not used yet
    size_t end_ = 0;
    size_t pairFree_ = 0;        // no place in block_[next_, pairFree_) begins the pair
    long long blockOffset_ = 0;  // file offset of block_[0]
    bool atEndOfFile_;           // nothing more to read from the file
    bool ended_ = false;         // the text has ended (0x1A, or all of it used)
    bool endedAtMark_ = false;   // at a 0x1A, which block_[next_] then is
    bool chunkEndedInCrLf_ = false;
};

// ---- Writing ----------------------------------------------------------------

// Writes to a file through a block the caller provides. Every write but
// the last is the whole block: fewer and larger writes make the file
// system's flush after them faster (writes of half the size took a quarter
// more time to flush, measured under Wine on ext4), and a straight write
// of a run from the read block, which an insertion shifts off the block's
// bounds, would make more of them. Nothing is written after a write fails;
// the failure is reported, never dropped.
class TextSink {
public:
    TextSink(ByteFile file, char* block, size_t cbBlock);

    // Bytes that already follow the rules, as they are.
    bool Write(const char* bytes, size_t cb);
    // A line end: CR LF.
    bool WriteLineFeed();
    // Text whose every line feed goes out as CR LF.
    bool WriteText(const char* text, size_t cch);
    // Hands the block to the file.
    bool Flush();

    // Bytes handed to the file so far.
    unsigned long long cbWritten() const { return cbWritten_; }
    // Why the write that failed did, or kByteFileOk while none has.
    ByteFileError Error() const { return error_; }

private:
    bool WriteThrough(const char* bytes, size_t cb);

    ByteFile file_;
    char* block_;
    size_t cbBlock_;
    size_t used_ = 0;
    unsigned long long cbWritten_ = 0;
    ByteFileError error_ = kByteFileOk;
};

inline LineRead TextSource::NextLine(TextLine* line)
{
    if (ended_)
        return LineRead::kEnd;
    const size_t count = end_ - next_;
    const char* start = block_ + next_;
    const size_t end = FindLineEndOrMark(start, count);
    if (end == count && !atEndOfFile_)
        return next_ == 0 && end_ == cbBlock_ ? LineRead::kLongLine : LineRead::kNeedsRefill;

    line->bytes = start;
    if (end < count && start[end] == '\n') {
        const bool crLf = end > 0 && start[end - 1] == '\r';
        line->cchContent = crLf ? end - 1 : end;
        line->cbRaw = end + 1;
        line->hasLineFeed = true;
        line->rawIsWritten = crLf;
        next_ += end + 1;
        return LineRead::kLine;
    }
    // 0x1A, or the end of the file: the text ends with this line, if any.
    // The mark itself stays unread.
    ended_ = true;
    endedAtMark_ = end < count;
    if (end == 0)
        return LineRead::kEnd;
    line->cchContent = end;
    line->cbRaw = end;
    line->hasLineFeed = false;
    line->rawIsWritten = true;
    next_ += end;
    return LineRead::kLine;
}

}  // namespace netprep
