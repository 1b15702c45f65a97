#include "hosts/text_stream.h"

#include "frame/ascii_case.h"
#include "frame/bytes.h"

// Where the build cannot assume SSE2 (the 32-bit DLL), the 16-byte scans
// are compiled for it function by function and run only when the caller
// has found that the processor and the system allow them. A 32-bit caller
// keeps its stack aligned to 4 bytes only, so such a function realigns its
// own frame: a 16-byte value the compiler spills must not fault.
#if !defined(__SSE2__) && defined(__i386__) && defined(__GNUC__)
#define NETPREP_SSE2_AT_RUN_TIME 1
#define NETPREP_SSE2_FUNCTION __attribute__((target("sse2"), force_align_arg_pointer))
#else
#define NETPREP_SSE2_FUNCTION
#endif

#if defined(__SSE2__) || defined(NETPREP_SSE2_AT_RUN_TIME)
#include <emmintrin.h>
#endif
#if defined(NETPREP_SSE2_AT_RUN_TIME)
#include <atomic>
#endif

namespace netprep {

namespace {

#if defined(NETPREP_SSE2_AT_RUN_TIME)
std::atomic<bool> sse2ScansAllowed{false};
#endif

#if !defined(__SSE2__)
// Four bytes in a 32-bit register, whatever the processor's word size, so
// that the native build without SSE2 runs the very scan the 32-bit DLL does.
using ScanWord = unsigned int;
static_assert(sizeof(ScanWord) == 4, "the constants below fill four bytes");

constexpr ScanWord kScanOnes = 0x01010101u;
constexpr ScanWord kScanHighBits = 0x80808080u;
// ASCII letters differ in case by this bit alone.
constexpr unsigned char kScanCaseBit = 0x20;

inline ScanWord LoadScanWord(const char* bytes)
{
    ScanWord word;
    __builtin_memcpy(&word, bytes, sizeof word);
    return word;
}

// Non-zero when a byte of `word` is zero, with 0x80 in the lowest such
// byte. As with HasByte, flags above it may be false.
inline ScanWord ZeroByteFlags(ScanWord word) { return (word - kScanOnes) & ~word & kScanHighBits; }
#endif

#if defined(__SSE2__) || defined(NETPREP_SSE2_AT_RUN_TIME)
// The complete lines at the start of start[0, count) that TakeVerbatimLines
// takes, sixteen bytes at a time.
NETPREP_SSE2_FUNCTION size_t ScanSixteenBytesAtATime(const char* start, size_t count, const BytePair& pair)
{
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i carriageReturns = _mm_set1_epi8('\r');
    const __m128i marks = _mm_set1_epi8(kEndOfFileMark);
    const __m128i firsts[2] = {_mm_set1_epi8(static_cast<char>(FoldAscii(pair.first))),
                               _mm_set1_epi8(static_cast<char>(UpperAscii(pair.first)))};
    const __m128i lasts[2] = {_mm_set1_epi8(static_cast<char>(FoldAscii(pair.last))),
                              _mm_set1_epi8(static_cast<char>(UpperAscii(pair.last)))};
    size_t taken = 0;
    // A CR as the last byte before the 16 at hand: it pairs with an LF
    // first among them. The first byte of a line has none before it.
    unsigned crBefore = 0;
    for (size_t i = 0; i + 16 + pair.distance <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + i));
        const __m128i later =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + i + pair.distance));
        const unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeeds)));
        const unsigned cr =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, carriageReturns)));
        const unsigned mark = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, marks)));
        const unsigned paired = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, firsts[0]), _mm_cmpeq_epi8(bytes, firsts[1])),
            _mm_or_si128(_mm_cmpeq_epi8(later, lasts[0]), _mm_cmpeq_epi8(later, lasts[1])))));
        // A bare LF, a 0x1A or the pair: the lines before it are taken, its
        // own line is not.
        const unsigned stops = (lf & ~((cr << 1) | crBefore)) | mark | paired;
        const unsigned ends = stops != 0 ? lf & ((stops & (0u - stops)) - 1) : lf;
        if (ends != 0)
            taken = i + 32 - static_cast<size_t>(__builtin_clz(ends));
        if (stops != 0)
            break;
        crBefore = (cr >> 15) & 1;
    }
    return taken;
}
#endif

#if !defined(__SSE2__)
// The same, four bytes at a time in ordinary registers: the 32-bit DLL
// must run on processors without SSE2, and on Windows 95, which does not
// keep XMM registers across a thread switch, even on one with it.
size_t ScanFourBytesAtATime(const char* start, size_t count, const BytePair& pair)
{
    // One cheap test passes over the words that hold no LF, no 0x1A and no
    // byte that could begin the name; the first byte that stopped it is then
    // looked at alone, and the scan goes on after it.
    const unsigned char first = static_cast<unsigned char>(pair.first | kScanCaseBit);
    const unsigned char last = static_cast<unsigned char>(pair.last | kScanCaseBit);
    const ScanWord firsts = kScanOnes * first;
    const ScanWord caseBits = kScanOnes * kScanCaseBit;
    // LF (0x0A) and the end-of-file mark (0x1A) differ only in this bit.
    const ScanWord markBits = kScanOnes * 0x10u;
    const ScanWord marks = kScanOnes * static_cast<unsigned char>(kEndOfFileMark);
    static_assert(('\n' | 0x10) == kEndOfFileMark, "one test finds both LF and 0x1A");
    // Flags in the words that hold an LF, a 0x1A or a byte that may begin
    // the name. The lowest flag is exact.
    const auto flagged = [&](ScanWord bytes) {
        return ZeroByteFlags((bytes | markBits) ^ marks) |
               ZeroByteFlags((bytes | caseBits) ^ firsts);
    };
    // A word is read at i, and a byte pair.distance on from each of its own.
    const size_t limit = count > pair.distance ? count - pair.distance : 0;
    size_t taken = 0;
    size_t i = 0;
    while (i + sizeof(ScanWord) <= limit) {
        const ScanWord flags = flagged(LoadScanWord(start + i));
        if (flags == 0) {
            i += sizeof(ScanWord);
            continue;
        }
        const size_t at = i + static_cast<size_t>(__builtin_ctz(flags)) / 8;
        const unsigned char c = static_cast<unsigned char>(start[at]);
        if (c == '\n') {
            // A bare LF ends the taking; the line before it is not taken.
            if (at == 0 || start[at - 1] != '\r')
                break;
            taken = at + 1;
        } else if (c == static_cast<unsigned char>(kEndOfFileMark)) {
            break;
        } else if ((static_cast<unsigned char>(start[at + pair.distance]) | kScanCaseBit) == last) {
            // Both ends of the name, letters in either case, or bytes that
            // differ from them in that bit only: the line is judged whole.
            break;
        }
        i = at + 1;
    }
    return taken;
}
#endif

}  // namespace

void AllowSse2Scans(bool allowed)
{
#if defined(NETPREP_SSE2_AT_RUN_TIME)
    sse2ScansAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

TextSource::TextSource(ByteFile file, char* block, size_t cbBlock)
    : file_(file), block_(block), cbBlock_(cbBlock), atEndOfFile_(file == nullptr)
{
}

bool TextSource::Begin()
{
    if (file_ == nullptr)
        return true;
    unsigned long long offset = 0;
    if (!TellBytes(file_, &offset))
        return false;
    blockOffset_ = static_cast<long long>(offset);
    return true;
}

size_t TextSource::TakeVerbatimLines(const BytePair& pair)
{
    if (ended_)
        return 0;
    const char* start = block_ + next_;
    const size_t count = end_ - next_;
#if defined(__SSE2__)
    const size_t taken = ScanSixteenBytesAtATime(start, count, pair);
#elif defined(NETPREP_SSE2_AT_RUN_TIME)
    const size_t taken = sse2ScansAllowed.load(std::memory_order_relaxed)
                             ? ScanSixteenBytesAtATime(start, count, pair)
                             : ScanFourBytesAtATime(start, count, pair);
#else
    const size_t taken = ScanFourBytesAtATime(start, count, pair);
#endif
    next_ += taken;
    return taken;
}

bool TextSource::Refill()
{
    const size_t kept = end_ - next_;
    MoveBytes(block_, block_ + next_, kept);
    blockOffset_ += static_cast<long long>(next_);
    next_ = 0;
    end_ = kept;
    const size_t wanted = cbBlock_ - kept;
    size_t got = 0;
    if (!ReadBytes(file_, block_ + kept, wanted, &got))
        return false;
    end_ += got;
    if (got < wanted)
        atEndOfFile_ = true;
    return true;
}

ChunkRead TextSource::NextChunk(const char** text, size_t* cchText)
{
    *text = block_ + next_;
    *cchText = 0;
    if (ended_)
        return ChunkRead::kEnd;
    // A CR left over at the block's end may be the first half of a CR LF.
    if (!atEndOfFile_ && (next_ == end_ || (end_ - next_ == 1 && block_[next_] == '\r'))) {
        if (!Refill())
            return ChunkRead::kFailed;
    }
    const size_t count = end_ - next_;
    const char* start = block_ + next_;
    *text = start;
    if (count == 0) {
        ended_ = true;
        return ChunkRead::kEnd;
    }
    const size_t end = FindLineEndOrMark(start, count);
    if (end < count && start[end] == '\n') {
        *cchText = end > 0 && start[end - 1] == '\r' ? end - 1 : end;
        next_ += end + 1;
        return ChunkRead::kLineFeed;
    }
    if (end < count || atEndOfFile_) {
        *cchText = end;
        next_ += end;
        ended_ = true;
        endedAtMark_ = end < count;
        return ChunkRead::kEnd;
    }
    *cchText = start[count - 1] == '\r' ? count - 1 : count;
    next_ += *cchText;
    return ChunkRead::kMore;
}

bool TextSource::NextRawBytes(const char** bytes, size_t* cb)
{
    if (next_ == end_ && !atEndOfFile_ && !Refill())
        return false;
    *bytes = block_ + next_;
    *cb = end_ - next_;
    next_ = end_;
    return true;
}

TextSource::Mark TextSource::Here() const
{
    return {blockOffset_ + static_cast<long long>(next_), blockOffset_, next_};
}

bool TextSource::Return(const Mark& mark)
{
    // A refill that moved nothing only added bytes after the ones the mark
    // points at, so the block still holds them.
    if (blockOffset_ == mark.blockOffset) {
        next_ = mark.next;
        ended_ = false;
        endedAtMark_ = false;
        return true;
    }
    return SeekTo(mark.offset);
}

bool TextSource::SeekTo(long long offset)
{
    if (offset < 0 || !SeekBytes(file_, static_cast<unsigned long long>(offset)))
        return false;
    blockOffset_ = offset;
    next_ = 0;
    end_ = 0;
    atEndOfFile_ = false;
    ended_ = false;
    endedAtMark_ = false;
    return true;
}

TextSink::TextSink(ByteFile file, char* block, size_t cbBlock)
    : file_(file), block_(block), cbBlock_(cbBlock)
{
}

bool TextSink::WriteThrough(const char* bytes, size_t cb)
{
    if (failed_)
        return false;
    cbWritten_ += cb;
    failed_ = !WriteBytes(file_, bytes, cb);
    return !failed_;
}

bool TextSink::Flush()
{
    const size_t used = used_;
    used_ = 0;
    return used == 0 ? !failed_ : WriteThrough(block_, used);
}

bool TextSink::Write(const char* bytes, size_t cb)
{
    if (cb == 0)
        return !failed_;
    // A large run goes to the file straight from where it lies.
    if (cb >= cbBlock_ / 2)
        return Flush() && WriteThrough(bytes, cb);
    if (cbBlock_ - used_ < cb && !Flush())
        return false;
    CopyBytes(block_ + used_, bytes, cb);
    used_ += cb;
    return !failed_;
}

bool TextSink::WriteLineFeed() { return Write("\r\n", 2); }

bool TextSink::WriteText(const char* text, size_t cch)
{
    while (cch > 0) {
        const char* lineFeed = FindByte(text, '\n', cch);
        const size_t cchLine = lineFeed != nullptr ? static_cast<size_t>(lineFeed - text) : cch;
        if (!Write(text, cchLine))
            return false;
        text += cchLine;
        cch -= cchLine;
        if (cch > 0) {
            if (!WriteLineFeed())
                return false;
            ++text;
            --cch;
        }
    }
    return true;
}

}  // namespace netprep
