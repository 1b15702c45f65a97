#include "hosts/hosts_lines.h"

#include "frame/ascii_case.h"
#include "frame/bytes.h"
#include "frame/heap_block.h"
#include "hosts/text_stream.h"

namespace netprep {

namespace {

constexpr size_t kCchLoopbackAddress = 9;
constexpr size_t kCchIpv6LoopbackAddress = 3;
// How an insertion begins its lines.
constexpr const char* kInsertedIpv4Prefix = "127.0.0.1\t";
constexpr const char* kInsertedIpv6Prefix = "::1\t";

// Space, tab, line feed, vertical tab, form feed and carriage return. Bytes
// from 0x80 on never count, whatever the code page.
bool IsWhiteSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t CountCharacters(const char* text) { return StringLength(text); }

// The number of white-space bytes text[0, cch) begins with. A line feed
// ends the count, so a line of blanks ending in one does not reach `cch`.
size_t CountLeadingWhiteSpace(const char* text, size_t cch)
{
    size_t i = 0;
    while (i < cch && text[i] != '\n' && IsWhiteSpace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

// Whether `text` occurs in window[from, cchWindow), letters compared
// without regard to case. Only the places where its first and last bytes
// stand are compared in full.
bool Occurs(const char* window, size_t from, size_t cchWindow, const char* text, size_t cchText)
{
    if (cchText == 0)
        return true;
    if (cchWindow < cchText || from > cchWindow - cchText)
        return false;
    const BytePair ends = EndsOf(text, cchText);
    const size_t lastStart = cchWindow - cchText;
    for (size_t p = from; p <= lastStart; ++p) {
        p += FindBytePair(window + p, cchWindow - p, ends);
        if (p <= lastStart && EqualIgnoringAsciiCase(window + p, text, cchText))
            return true;
    }
    return false;
}

// Looks for a name in text handed over part by part. When `more` parts
// follow, the last cchName - 1 characters seen are carried over, so a name
// that straddles two parts is found too.
class MentionSearch {
public:
    MentionSearch(const char* name, size_t cchName) : name_(name), cchName_(cchName) {}

    bool Feed(const char* text, size_t cchText, bool more)
    {
        if (cchName_ == 0)
            return true;
        const size_t cchKept = cchName_ - 1;
        // Places that begin in the carried characters.
        if (cchCarried_ > 0) {
            const size_t cchHead = cchText < cchKept ? cchText : cchKept;
            CopyBytes(window_ + cchCarried_, text, cchHead);
            if (Occurs(window_, 0, cchCarried_ + cchHead, name_, cchName_))
                return true;
        }
        if (Occurs(text, 0, cchText, name_, cchName_))
            return true;
        if (!more)
            return false;
        if (cchText >= cchKept) {
            CopyBytes(window_, text + cchText - cchKept, cchKept);
            cchCarried_ = cchKept;
        } else {
            const size_t cchWindow = cchCarried_ + cchText;
            const size_t cchDropped = cchWindow > cchKept ? cchWindow - cchKept : 0;
            MoveBytes(window_, window_ + cchDropped, cchWindow - cchDropped);
            cchCarried_ = cchWindow - cchDropped;
        }
        return false;
    }

private:
    const char* name_;
    size_t cchName_;  // 0 to kMaxHostNameLength
    char window_[2 * kLineBufferSize];
    size_t cchCarried_ = 0;
};

// The loopback and mention rules, the one place they are written. A line
// is a loopback line when its first character that is not white space
// begins kLoopbackAddress, however far into the line that is, or, with
// kIpv6Loopback, when its first field is kIpv6LoopbackAddress. It mentions
// the name when the name occurs from that character on, or, with
// kWholeNames, when the name's words stand as consecutive fields after
// the address (see hosts_lines.h). It is handed over in one part or in several (`more`
// says whether others follow), its line feed, when it has one, as its last
// character.
class LineJudge {
public:
    LineJudge(const char* name, size_t cchName, unsigned rules)
        : name_(name),
          cchName_(cchName),
          wholeNames_((rules & kWholeNames) != 0),
          ipv6Alive_((rules & kIpv6Loopback) != 0),
          search_(name, cchName)
    {
    }

    void Feed(const char* text, size_t cchText, bool more)
    {
        size_t i = 0;
        if (state_ == State::kBlank) {
            i = CountLeadingWhiteSpace(text, cchText);
            if (i == cchText)
                return;
            state_ = State::kAddress;
        }
        const size_t textStart = i;
        if (state_ == State::kAddress)
            i = JudgeAddress(text, i, cchText, more);
        if (state_ == State::kOther)
            return;
        if (!wholeNames_) {
            if (!mentioned_)
                mentioned_ = search_.Feed(text + textStart, cchText - textStart, more);
            return;
        }
        if (state_ == State::kLoopback)
            FeedFields(text + i, cchText - i);
        if (!more)
            EndField();
    }

    // Nothing later in the line can change the verdict.
    bool Decided() const
    {
        return state_ == State::kOther || LeavesOut() || (state_ == State::kLoopback && inComment_);
    }
    bool IsLoopback() const { return state_ == State::kLoopback; }
    bool LeavesOut() const { return IsLoopback() && mentioned_; }

private:
    enum class State {
        kBlank,     // only white space so far
        kAddress,   // the text has begun with part of a loopback address
        kLoopback,  // a loopback line
        kOther,     // not a loopback line
    };

    static bool EndsField(unsigned char c) { return IsWhiteSpace(c) || c == '#'; }

    // Reads the address as far as this part holds it. Returns where the
    // reading stopped: after the IPv4 address's nine characters (the rest
    // of the first field follows), at the character that ends an IPv6
    // loopback field, or at the part's end.
    size_t JudgeAddress(const char* text, size_t i, size_t cchText, bool more)
    {
        for (; i < cchText; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (ipv6Alive_ && cchIpv6Seen_ == kCchIpv6LoopbackAddress && EndsField(c)) {
                state_ = State::kLoopback;
                return i;
            }
            if (ipv4Alive_) {
                ipv4Alive_ = c == static_cast<unsigned char>(kLoopbackAddress[cchIpv4Seen_]);
                if (ipv4Alive_ && ++cchIpv4Seen_ == kCchLoopbackAddress) {
                    state_ = State::kLoopback;
                    inAddressField_ = true;
                    return i + 1;
                }
            }
            if (ipv6Alive_) {
                ipv6Alive_ = cchIpv6Seen_ < kCchIpv6LoopbackAddress &&
                             c == static_cast<unsigned char>(kIpv6LoopbackAddress[cchIpv6Seen_]);
                if (ipv6Alive_)
                    ++cchIpv6Seen_;
            }
            if (!ipv4Alive_ && !ipv6Alive_) {
                state_ = State::kOther;
                return cchText;
            }
        }
        // The line's end ends the field too.
        if (!more)
            state_ = ipv6Alive_ && cchIpv6Seen_ == kCchIpv6LoopbackAddress ? State::kLoopback : State::kOther;
        return i;
    }

    // Whole names: the fields after the address, split by white space, up
    // to a '#', where the comment begins. Each field is gathered, then
    // matched against the name's words.
    void FeedFields(const char* text, size_t cchText)
    {
        for (size_t i = 0; i < cchText && !inComment_; ++i) {
            const char c = text[i];
            if (EndsField(static_cast<unsigned char>(c))) {
                if (inAddressField_)
                    inAddressField_ = false;
                else
                    EndField();
                inComment_ = c == '#';
                continue;
            }
            if (inAddressField_)
                continue;
            // A field longer than the buffer is longer than any word.
            if (cchField_ < sizeof field_)
                field_[cchField_] = c;
            if (cchField_ <= sizeof field_)
                ++cchField_;
        }
    }

    // Ends the field gathered, if any. The name's words are the runs of
    // text between its white space; runs_ keeps, bit j, whether the fields
    // that ended last equal words 0 to j, so the name is mentioned when the
    // bit of its last word is set.
    void EndField()
    {
        if (cchField_ == 0)
            return;
        unsigned long long next[kRunWords] = {};
        size_t word = 0;
        size_t at = 0;
        for (;;) {
            while (at < cchName_ && IsWhiteSpace(static_cast<unsigned char>(name_[at])))
                ++at;
            if (at == cchName_)
                break;
            const size_t start = at;
            while (at < cchName_ && !IsWhiteSpace(static_cast<unsigned char>(name_[at])))
                ++at;
            const bool follows = word == 0 || RunBit(runs_, word - 1);
            if (follows && at - start == cchField_ && EqualIgnoringAsciiCase(field_, name_ + start, cchField_))
                next[word / 64] |= 1ULL << (word % 64);
            ++word;
        }
        for (size_t i = 0; i < kRunWords; ++i)
            runs_[i] = next[i];
        if (word > 0 && RunBit(runs_, word - 1))
            mentioned_ = true;
        cchField_ = 0;
    }

    // A name of kMaxHostNameLength characters has at most this many words.
    static constexpr size_t kMostWords = (kMaxHostNameLength + 1) / 2;
    static constexpr size_t kRunWords = (kMostWords + 63) / 64;
    static bool RunBit(const unsigned long long* runs, size_t word)
    {
        return (runs[word / 64] >> (word % 64) & 1) != 0;
    }

    const char* name_;
    size_t cchName_;
    bool wholeNames_;
    State state_ = State::kBlank;
    bool ipv4Alive_ = true;   // the text so far begins kLoopbackAddress
    size_t cchIpv4Seen_ = 0;
    bool ipv6Alive_;          // ... or kIpv6LoopbackAddress, when that counts
    size_t cchIpv6Seen_ = 0;
    bool mentioned_ = false;
    MentionSearch search_;
    // Whole names only.
    bool inAddressField_ = false;  // the rest of the first field, after 127.0.0.1
    bool inComment_ = false;
    char field_[kLineBufferSize];
    size_t cchField_ = 0;  // sizeof field_ + 1: longer than the buffer
    unsigned long long runs_[kRunWords] = {};
};

// The rules for a line read whole. Its line feed goes with its text when
// it follows it at once (no CR before it), on its own otherwise.
bool IsLoopbackLineFor(const TextLine& line, const char* name, size_t cchName, unsigned rules)
{
    LineJudge judge(name, cchName, rules);
    const bool bareLineFeed = line.hasLineFeed && line.cbRaw == line.cchContent + 1;
    judge.Feed(line.bytes, line.cchContent + (bareLineFeed ? 1 : 0), line.hasLineFeed && !bareLineFeed);
    if (line.hasLineFeed && !bareLineFeed && !judge.Decided())
        judge.Feed("\n", 1, false);
    return judge.LeavesOut();
}

// The loopback rule alone, for a line read whole.
bool IsLoopbackLine(const TextLine& line)
{
    LineJudge judge("", 0, 0);
    judge.Feed(line.bytes, line.cchContent, false);
    return judge.IsLoopback();
}

// Whether a line read whole is a loopback line of either kind, whatever
// rules the edit that wrote or dropped it used.
bool IsAnyLoopbackLine(const TextLine& line)
{
    LineJudge judge("", 0, kIpv6Loopback);
    judge.Feed(line.bytes, line.cchContent, false);
    return judge.IsLoopback();
}

// The ends of the text that every line that mentions the name holds as it
// is: the name itself, or, with whole names, its first word, since the
// fields may stand apart by other white space than the name's. False when
// there is none: a name with a CR or LF, which could reach across a line
// end, and a name without a word under whole names.
bool EndsEveryMentionHolds(const char* name, size_t cchName, unsigned rules, BytePair* ends)
{
    if (name == nullptr || cchName == 0)
        return false;
    if ((rules & kWholeNames) == 0) {
        if (FindByte(name, '\r', cchName) != nullptr || FindByte(name, '\n', cchName) != nullptr)
            return false;
        *ends = EndsOf(name, cchName);
        return true;
    }
    size_t start = 0;
    while (start < cchName && IsWhiteSpace(static_cast<unsigned char>(name[start])))
        ++start;
    size_t end = start;
    while (end < cchName && !IsWhiteSpace(static_cast<unsigned char>(name[end])))
        ++end;
    if (end == start)
        return false;
    *ends = EndsOf(name + start, end - start);
    return true;
}

// The next line of `source` when it fits the read block whole: kLine,
// kLongLine or kEnd. *failed is set on a read error.
LineRead NextWholeLine(TextSource& source, TextLine* line, bool* failed)
{
    for (;;) {
        const LineRead read = source.NextLine(line);
        if (read != LineRead::kNeedsRefill)
            return read;
        if (!source.Refill()) {
            *failed = true;
            return LineRead::kEnd;
        }
    }
}

// A line longer than the read block. When its first block leaves the
// verdict open, the rest of the line is read ahead and the source comes
// back to where the line began; then the line is copied or passed over.
LineCopyResult CopyLongLine(TextSource& source, TextSink& sink, const char* name, size_t cchName,
                            unsigned rules, bool* dropped)
{
    bool leaveOut = false;
    if (name != nullptr) {
        const TextSource::Mark lineStart = source.Here();
        LineJudge judge(name, cchName, rules);
        for (;;) {
            const char* text;
            size_t cchText;
            const ChunkRead read = source.NextChunk(&text, &cchText);
            if (read == ChunkRead::kFailed)
                return LineCopyResult::kReadFailed;
            judge.Feed(text, cchText, read != ChunkRead::kEnd);
            if (read == ChunkRead::kLineFeed)
                judge.Feed("\n", 1, false);
            if (read != ChunkRead::kMore || judge.Decided())
                break;
        }
        leaveOut = judge.LeavesOut();
        if (!source.Return(lineStart))
            return LineCopyResult::kReadFailed;
        if (leaveOut && dropped != nullptr)
            *dropped = true;
    }
    for (;;) {
        const char* text;
        size_t cchText;
        const ChunkRead read = source.NextChunk(&text, &cchText);
        if (read == ChunkRead::kFailed)
            return LineCopyResult::kReadFailed;
        if (!leaveOut) {
            if (!sink.Write(text, cchText) || (read == ChunkRead::kLineFeed && !sink.WriteLineFeed()))
                return LineCopyResult::kWriteFailed;
        }
        if (read != ChunkRead::kMore)
            return LineCopyResult::kCopied;
    }
}

// The pass itself. Kept lines whose bytes in the file are already what is
// written (CR LF line ends) gather into one run of the read block, which
// goes to the sink in one piece when something interrupts it.
LineCopyResult CopyLines(TextSource& source, TextSink& sink, const char* firstLine,
                         const char* name, unsigned rules, bool* dropped)
{
    if (firstLine != nullptr && !sink.WriteText(firstLine, CountCharacters(firstLine)))
        return LineCopyResult::kWriteFailed;
    const size_t cchName = name != nullptr ? CountCharacters(name) : 0;
    const char* searched = name != nullptr && cchName <= kMaxHostNameLength ? name : nullptr;

    // Lines that cannot hold the name, because the first and last bytes of
    // what every mention holds do not stand in them that far apart (the
    // test Occurs starts from), go over as they are without being judged
    // one by one.
    BytePair nameEnds{0, 0, 0};
    const bool takesVerbatim = EndsEveryMentionHolds(searched, cchName, rules, &nameEnds);

    const char* run = nullptr;
    size_t cbRun = 0;
    for (;;) {
        if (takesVerbatim) {
            const char* next = source.NextByte();
            const size_t cbTaken = source.TakeVerbatimLines(nameEnds);
            if (cbTaken > 0) {
                if (cbRun == 0)
                    run = next;
                cbRun += cbTaken;
            }
        }
        TextLine line;
        const LineRead read = source.NextLine(&line);
        if (read != LineRead::kLine) {
            if (!sink.Write(run, cbRun))
                return LineCopyResult::kWriteFailed;
            cbRun = 0;
            if (read == LineRead::kEnd)
                return LineCopyResult::kCopied;
            if (read == LineRead::kNeedsRefill) {
                if (!source.Refill())
                    return LineCopyResult::kReadFailed;
                continue;
            }
            const LineCopyResult copied = CopyLongLine(source, sink, searched, cchName, rules, dropped);
            if (copied != LineCopyResult::kCopied)
                return copied;
            continue;
        }

        if (searched != nullptr && IsLoopbackLineFor(line, searched, cchName, rules)) {
            if (dropped != nullptr)
                *dropped = true;
            if (!sink.Write(run, cbRun))
                return LineCopyResult::kWriteFailed;
            cbRun = 0;
            continue;
        }
        if (cbRun == 0)
            run = line.bytes;
        if (line.rawIsWritten) {
            cbRun += line.cbRaw;
            continue;
        }
        // A bare line feed: the text goes with the run, then CR LF.
        if (!sink.Write(run, cbRun + line.cchContent) || !sink.WriteLineFeed())
            return LineCopyResult::kWriteFailed;
        cbRun = 0;
    }
}

// ---- The scan that comes before a copy ----
// An edit that changes nothing must write nothing: a rewrite gives the
// hosts file a new identity and new times, and makes the system's resolver
// read the whole file again. The scan decides that by reading alone, and
// stops at the first line that settles it; a real edit usually changes a
// line near the top, so the copy that follows reads little twice.

// The lines `firstLine` holds, as the text of `source` begins: each the
// same bytes as the sink writes for it (CR LF), and each one the copy
// leaves out and so writes again as the inserted line. Reads those lines.
LineScanResult MatchFirstLines(TextSource& source, const char* firstLine, const char* name,
                               size_t cchName, unsigned rules)
{
    const char* rest = firstLine;
    size_t cchRest = CountCharacters(firstLine);
    while (cchRest > 0) {
        const char* lineFeed = FindByte(rest, '\n', cchRest);
        // Without a line feed the inserted text would run on into the
        // file's first line: never the same bytes as the file.
        if (lineFeed == nullptr || name == nullptr)
            return LineScanResult::kChanges;
        const size_t cchText = static_cast<size_t>(lineFeed - rest);
        bool failed = false;
        TextLine line;
        const LineRead read = NextWholeLine(source, &line, &failed);
        if (failed)
            return LineScanResult::kReadFailed;
        if (read != LineRead::kLine || !line.hasLineFeed || !line.rawIsWritten ||
            line.cchContent != cchText || CompareBytes(line.bytes, rest, cchText) != 0 ||
            !IsLoopbackLineFor(line, name, cchName, rules))
            return LineScanResult::kChanges;
        rest = lineFeed + 1;
        cchRest -= cchText + 1;
    }
    return LineScanResult::kUnchanged;
}

// A line longer than the read block, read to its end: kChanges when the
// copy would leave it out, or, when `crLfOnly`, write its line end anew.
LineScanResult ScanLongLine(TextSource& source, const char* name, size_t cchName, unsigned rules,
                            bool crLfOnly)
{
    bool judging = name != nullptr;
    LineJudge judge(judging ? name : "", judging ? cchName : 0, rules);
    for (;;) {
        const char* text;
        size_t cchText;
        const ChunkRead read = source.NextChunk(&text, &cchText);
        if (read == ChunkRead::kFailed)
            return LineScanResult::kReadFailed;
        if (judging) {
            judge.Feed(text, cchText, read != ChunkRead::kEnd);
            if (read == ChunkRead::kLineFeed && !judge.Decided())
                judge.Feed("\n", 1, false);
            if (judge.LeavesOut())
                return LineScanResult::kChanges;
            judging = !judge.Decided();
        }
        if (read == ChunkRead::kLineFeed && crLfOnly && !source.ChunkEndedInCrLf())
            return LineScanResult::kChanges;
        if (read != ChunkRead::kMore)
            return LineScanResult::kUnchanged;
    }
}

// The scan itself, over the text after its mark. Lines that cannot hold the
// name are passed over in runs, as the copy passes them (CopyLines).
LineScanResult ScanLines(TextSource& source, const char* firstLine, const char* name, unsigned rules)
{
    const size_t cchName = name != nullptr ? CountCharacters(name) : 0;
    const char* searched = name != nullptr && cchName <= kMaxHostNameLength ? name : nullptr;
    if (firstLine != nullptr) {
        const LineScanResult first = MatchFirstLines(source, firstLine, searched, cchName, rules);
        if (first != LineScanResult::kUnchanged)
            return first;
    } else if (searched == nullptr) {
        return LineScanResult::kUnchanged;
    }
    // An insertion rewrites a bare line feed as CR LF; a removal that
    // leaves out no line writes nothing at all.
    const bool crLfOnly = firstLine != nullptr;
    BytePair nameEnds{0, 0, 0};
    const bool passesRuns = EndsEveryMentionHolds(searched, cchName, rules, &nameEnds);
    for (;;) {
        if (passesRuns) {
            if (crLfOnly)
                source.TakeVerbatimLines(nameEnds);
            else
                source.PassLinesWithout(nameEnds);
        }
        TextLine line;
        const LineRead read = source.NextLine(&line);
        if (read == LineRead::kEnd)
            return LineScanResult::kUnchanged;
        if (read == LineRead::kNeedsRefill) {
            if (!source.Refill())
                return LineScanResult::kReadFailed;
            continue;
        }
        if (read == LineRead::kLongLine) {
            const LineScanResult scanned = ScanLongLine(source, searched, cchName, rules, crLfOnly);
            if (scanned != LineScanResult::kUnchanged)
                return scanned;
            continue;
        }
        if ((searched != nullptr && IsLoopbackLineFor(line, searched, cchName, rules)) ||
            (crLfOnly && !line.rawIsWritten))
            return LineScanResult::kChanges;
    }
}

// What follows a 0x1A is not text the pass may judge, but it is the
// file's: an old editor's end-of-file mark, or whatever another tool left
// after one. It goes over as it is, after the rewritten lines, rather than
// being lost at the first edit.
LineCopyResult CopyAfterMark(TextSource& source, TextSink& sink)
{
    for (;;) {
        const char* bytes = nullptr;
        size_t cb = 0;
        if (!source.NextRawBytes(&bytes, &cb))
            return LineCopyResult::kReadFailed;
        if (cb == 0)
            return LineCopyResult::kCopied;
        if (!sink.Write(bytes, cb))
            return LineCopyResult::kWriteFailed;
    }
}

bool SameLine(const TextLine& a, const TextLine& b)
{
    return a.cchContent == b.cchContent && a.hasLineFeed == b.hasLineFeed &&
           CompareBytes(a.bytes, b.bytes, a.cchContent) == 0;
}

// Whether the two sources hold the same bytes from where they stand to
// their ends.
RewriteCheck CompareRawRest(TextSource& a, TextSource& b)
{
    const char* bytesA = nullptr;
    const char* bytesB = nullptr;
    size_t cbA = 0;
    size_t cbB = 0;
    for (;;) {
        if ((cbA == 0 && !a.NextRawBytes(&bytesA, &cbA)) ||
            (cbB == 0 && !b.NextRawBytes(&bytesB, &cbB)))
            return RewriteCheck::kCannotTell;
        if (cbA == 0 || cbB == 0)
            return cbA == cbB ? RewriteCheck::kRewrite : RewriteCheck::kNotARewrite;
        const size_t cb = cbA < cbB ? cbA : cbB;
        if (CompareBytes(bytesA, bytesB, cb) != 0)
            return RewriteCheck::kNotARewrite;
        bytesA += cb;
        cbA -= cb;
        bytesB += cb;
        cbB -= cb;
    }
}

// One reading of CheckRewriteOf: with nothing put first, a loopback line,
// or the pair of lines an insertion with IPv6 loopback lines writes; the
// lines left out may be loopback lines of either kind, whatever rules the
// edit used. The
// lines are matched greedily: a kept line of `older` that equals the next
// line of `newer` is taken for it, since when it could also be left out it
// is a loopback line, and so is the later equal line that would be taken
// instead.
RewriteCheck CompareTexts(TextSource& from, TextSource& to, int linesFirst)
{
    if (!from.Begin() || !to.Begin())
        return RewriteCheck::kCannotTell;
    // An edit refuses UTF-16 text, and keeps a UTF-8 mark first. Only then
    // does `newer` begin with a mark: without one in `older`, the bytes
    // `newer` begins with are a line's, even when they look like a mark (a
    // removal took out the line before it).
    ByteOrderMark markOlder = ByteOrderMark::kNone;
    if (!from.TakeByteOrderMark(&markOlder))
        return RewriteCheck::kCannotTell;
    if (markOlder == ByteOrderMark::kUtf16)
        return RewriteCheck::kNotARewrite;
    if (markOlder == ByteOrderMark::kUtf8) {
        ByteOrderMark markNewer = ByteOrderMark::kNone;
        if (!to.TakeByteOrderMark(&markNewer))
            return RewriteCheck::kCannotTell;
        if (markNewer != ByteOrderMark::kUtf8)
            return RewriteCheck::kNotARewrite;
    }
    bool failed = false;
    TextLine next;
    LineRead nextRead = NextWholeLine(to, &next, &failed);
    if (linesFirst == 1) {
        if (nextRead != LineRead::kLine || !IsLoopbackLine(next))
            return RewriteCheck::kNotARewrite;
        nextRead = NextWholeLine(to, &next, &failed);
    } else if (linesFirst == 2) {
        // The pair an insertion with IPv6 loopback lines writes: a name
        // after the IPv4 address, then the same name after the IPv6 one.
        // A name that does not fit `name` is longer than any an insertion
        // writes (500 characters), so such a pair is no insertion's.
        char name[kLineBufferSize];
        const size_t cchIpv4 = CountCharacters(kInsertedIpv4Prefix);
        if (nextRead != LineRead::kLine || next.cchContent < cchIpv4 ||
            next.cchContent - cchIpv4 >= sizeof name ||
            CompareBytes(next.bytes, kInsertedIpv4Prefix, cchIpv4) != 0)
            return RewriteCheck::kNotARewrite;
        const size_t cchName = next.cchContent - cchIpv4;
        CopyBytes(name, next.bytes + cchIpv4, cchName);
        nextRead = NextWholeLine(to, &next, &failed);
        const size_t cchIpv6 = CountCharacters(kInsertedIpv6Prefix);
        if (nextRead != LineRead::kLine || next.cchContent != cchIpv6 + cchName ||
            CompareBytes(next.bytes, kInsertedIpv6Prefix, cchIpv6) != 0 ||
            CompareBytes(next.bytes + cchIpv6, name, cchName) != 0)
            return RewriteCheck::kNotARewrite;
        nextRead = NextWholeLine(to, &next, &failed);
    }
    for (;;) {
        TextLine line;
        const LineRead read = NextWholeLine(from, &line, &failed);
        if (failed)
            return RewriteCheck::kCannotTell;
        // Lines this long are not compared; the answer errs on the safe side.
        if (read == LineRead::kLongLine || nextRead == LineRead::kLongLine)
            return RewriteCheck::kNotARewrite;
        if (read == LineRead::kEnd)
            break;
        if (nextRead == LineRead::kLine && SameLine(line, next)) {
            nextRead = NextWholeLine(to, &next, &failed);
            continue;
        }
        if (!IsAnyLoopbackLine(line))
            return RewriteCheck::kNotARewrite;
    }
    if (nextRead != LineRead::kEnd || from.EndedAtMark() != to.EndedAtMark())
        return RewriteCheck::kNotARewrite;
    return from.EndedAtMark() ? CompareRawRest(from, to) : RewriteCheck::kRewrite;
}

// CompareTexts over both files from their starts; *error says why when it
// cannot tell.
RewriteCheck CompareAsRewrite(ByteFile older, ByteFile newer, int linesFirst, char* blockOlder,
                              char* blockNewer, ByteFileError* error)
{
    *error = SeekBytes(older, 0);
    if (*error == kByteFileOk)
        *error = SeekBytes(newer, 0);
    if (*error != kByteFileOk)
        return RewriteCheck::kCannotTell;
    TextSource from(older, blockOlder, kHostsReadBlockSize);
    TextSource to(newer, blockNewer, kHostsReadBlockSize);
    const RewriteCheck check = CompareTexts(from, to, linesFirst);
    if (check == RewriteCheck::kCannotTell)
        *error = from.Error() != kByteFileOk ? from.Error() : to.Error();
    return check;
}

// The pass's two blocks. They live on the heap, not on the stack: the
// caller is an installer's thread, whose stack may be small (a thread made
// with a reduced stack, or an old system's setup host), and 128 KB there
// could overflow it. One allocation per call costs nothing beside the file
// work.
struct PassBlocks {
    UniqueBlock read{kHostsReadBlockSize};
    UniqueBlock write{kHostsWriteBlockSize};
};

}  // namespace

const char* HostNameRulesText(unsigned rules)
{
    switch (rules & kAllHostNameRules) {
    case kWholeNames:
        return "whole";
    case kIpv6Loopback:
        return "ipv6";
    case kWholeNames | kIpv6Loopback:
        return "whole,ipv6";
    default:
        return "none";
    }
}

int LineBeginsWith(const char* line, int length, const char* prefix)
{
    if (line == nullptr || prefix == nullptr || length <= 0)
        return 0;
    const size_t cchPrefix = CountCharacters(prefix);
    const size_t cchLine = static_cast<size_t>(length);
    const size_t position = CountLeadingWhiteSpace(line, cchLine);
    // A line that ends before the prefix does cannot begin with it.
    if (position == cchLine || cchLine - position < cchPrefix)
        return 0;
    return EqualIgnoringAsciiCase(line + position, prefix, cchPrefix) ? 1 : 0;
}

int LineContains(const char* line, int length, const char* text)
{
    if (line == nullptr || text == nullptr || length <= 0)
        return 0;
    const size_t cchLine = static_cast<size_t>(length);
    const size_t position = CountLeadingWhiteSpace(line, cchLine);
    if (position == cchLine)
        return 0;
    return Occurs(line, position, cchLine, text, CountCharacters(text)) ? 1 : 0;
}

LineCopyResult CopyHostsLines(ByteFile from, ByteFile to, const char* firstLine, const char* name,
                              bool* dropped, unsigned long long* cbWritten, unsigned rules,
                              ByteFileError* error)
{
    if (cbWritten != nullptr)
        *cbWritten = 0;
    ByteFileError unused = kByteFileOk;
    if (error == nullptr)
        error = &unused;
    *error = kByteFileOk;
    PassBlocks blocks;
    if (blocks.read.get() == nullptr || blocks.write.get() == nullptr)
        return LineCopyResult::kOutOfMemory;
    TextSource source(from, blocks.read.get(), kHostsReadBlockSize);
    if (!source.Begin()) {
        *error = source.Error();
        return LineCopyResult::kSourceCannotSeek;
    }
    ByteOrderMark mark = ByteOrderMark::kNone;
    if (!source.TakeByteOrderMark(&mark)) {
        *error = source.Error();
        return LineCopyResult::kReadFailed;
    }
    if (mark == ByteOrderMark::kUtf16)
        return LineCopyResult::kUtf16Text;
    TextSink sink(to, blocks.write.get(), kHostsWriteBlockSize);

    // The mark stays the file's first bytes, before an inserted line:
    // Windows looks for it nowhere else.
    LineCopyResult result = mark == ByteOrderMark::kUtf8 && !sink.Write(kUtf8Mark, kCbUtf8Mark)
                                ? LineCopyResult::kWriteFailed
                                : CopyLines(source, sink, firstLine, name, rules, dropped);
    if (result == LineCopyResult::kCopied && source.EndedAtMark())
        result = CopyAfterMark(source, sink);
    if (!sink.Flush() && result == LineCopyResult::kCopied)
        result = LineCopyResult::kWriteFailed;
    if (cbWritten != nullptr)
        *cbWritten = sink.cbWritten();
    if (result == LineCopyResult::kReadFailed)
        *error = source.Error();
    else if (result == LineCopyResult::kWriteFailed)
        *error = sink.Error();
    return result;
}

LineScanResult ScanHostsLines(ByteFile from, const char* firstLine, const char* name, unsigned rules,
                              ByteFileError* error)
{
    ByteFileError unused = kByteFileOk;
    if (error == nullptr)
        error = &unused;
    *error = kByteFileOk;
    UniqueBlock block(kHostsReadBlockSize);
    if (block.get() == nullptr)
        return LineScanResult::kOutOfMemory;
    unsigned long long start = 0;
    *error = TellBytes(from, &start);
    if (*error != kByteFileOk)
        return LineScanResult::kSourceCannotSeek;
    TextSource source(from, block.get(), kHostsReadBlockSize);
    if (!source.Begin()) {
        *error = source.Error();
        return LineScanResult::kSourceCannotSeek;
    }
    ByteOrderMark mark = ByteOrderMark::kNone;
    if (!source.TakeByteOrderMark(&mark)) {
        *error = source.Error();
        return LineScanResult::kReadFailed;
    }
    const LineScanResult result =
        mark == ByteOrderMark::kUtf16 ? LineScanResult::kUtf16Text : ScanLines(source, firstLine, name, rules);
    if (result == LineScanResult::kReadFailed)
        *error = source.Error();
    const ByteFileError back = SeekBytes(from, start);
    if (back != kByteFileOk) {
        *error = back;
        return LineScanResult::kSourceCannotSeek;
    }
    return result;
}

RewriteCheck CheckRewriteOf(ByteFile older, ByteFile newer, ByteFileError* error)
{
    ByteFileError unused = kByteFileOk;
    if (error == nullptr)
        error = &unused;
    *error = kByteFileOk;
    // On the heap, as the pass's blocks are.
    UniqueBlock blockOlder(kHostsReadBlockSize);
    UniqueBlock blockNewer(kHostsReadBlockSize);
    if (blockOlder.get() == nullptr || blockNewer.get() == nullptr) {
        *error = kByteFileNoMemory;
        return RewriteCheck::kCannotTell;
    }
    // A removal puts no line first, an insertion one, or two with IPv6
    // loopback lines.
    RewriteCheck check = RewriteCheck::kNotARewrite;
    for (int linesFirst = 0; linesFirst <= 2 && check == RewriteCheck::kNotARewrite; ++linesFirst)
        check = CompareAsRewrite(older, newer, linesFirst, blockOlder.get(), blockNewer.get(), error);
    return check;
}

}  // namespace netprep
