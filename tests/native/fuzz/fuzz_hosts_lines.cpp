// The hosts line copy against a small model of the text rules, written from
// the rules and not from the code:
// - the text ends at its first 0x1A; a CR LF pair reads as LF; every other
//   byte, a zero byte or a lone CR included, is text; the 0x1A and all after
//   it are written after the text, unchanged;
// - a line runs to and includes its LF (the last may lack one); a loopback
//   line is one whose first character that is not blank (space, tab, VT,
//   FF, CR) begins "127.0.0.1", however far into the line that is; it
//   mentions the name when the name occurs, ASCII letters in any case, from
//   that character to the line's end;
// - with the IPv6 rule, a line whose first field (after blanks, up to a
//   blank, LF, '#' or the line's end) is "::1" is a loopback line too;
// - with the whole-name rule, a loopback line mentions the name only when
//   the name's words (split at blanks and LF) equal as many consecutive
//   fields after the first (fields split at blanks and LF, all of them
//   before the first '#'), ASCII letters in any case;
// - the first line, then every line that is not a loopback line mentioning
//   the name, is written whole, every LF as CR LF; a name longer than 511
//   characters is never found; with the IPv6 rule the first line is two,
//   "127.0.0.1<TAB>name" and "::1<TAB>name".
// - a file that begins with a UTF-8 mark (EF BB BF) keeps it as its first
//   three bytes, before the first line, and its text begins after it; one
//   that begins with a UTF-16 mark (FF FE, FE FF) is refused, nothing
//   written;
// - the scan before a copy says the copy changes the file exactly when a
//   removal leaves a line out, or an insertion writes other bytes than the
//   file holds (for a name the exports take; for others it may only err
//   towards a change).
// Long lines are read in 511-character pieces, so a line's start or a
// mention may straddle a piece boundary; the model does not know of pieces
// at all, which is the point.
//
// What the copy writes is then checked as the repair of an interrupted
// replace sees it: the rewrite of the file is recognised as one, and the
// same rewrite short of one line that is not a loopback line (of either
// kind, whatever the rules) is not.
//
// Input: byte 0 flags a first line (bit 0) and a run of short comment lines
// put before the rest (bit 1), which ends 8 × (byte 0 >> 2) bytes short of
// the end of the first read block, so that a small input reaches across a
// block boundary; bytes 1-2 give the name's length (byte 1 and the low six
// bits of byte 2, mod 600) and the rules (the top two bits of byte 2: 0x40
// whole names, 0x80 IPv6 loopback lines); then the name
// (an LF in it is read as 'x': a name never holds a line end); the rest is
// the hosts file.
#include "tests/native/fuzz/hosts_lines_adapter.h"
#include "tests/native/fuzz/oracle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr size_t kLongestName = 511;
constexpr size_t kLongestInsertedName = 500;
constexpr size_t kNameLengthRange = 600;
constexpr char kLoopback[] = "127.0.0.1";
constexpr char kIpv6Loopback[] = "::1";
constexpr unsigned kWholeNames = 0x1;
constexpr unsigned kIpv6Rule = 0x2;

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool EqualFolded(const std::string& text, size_t at, const std::string& word)
{
    if (text.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (FoldAscii(text[at + i]) != FoldAscii(word[i]))
            return false;
    return true;
}

std::string ApplyReadRules(const std::string& file)
{
    std::string text;
    for (size_t i = 0; i < file.size() && file[i] != '\x1A'; ++i)
        if (!(file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n'))
            text.push_back(file[i]);
    return text;
}

std::string AfterMark(const std::string& file)
{
    const size_t mark = file.find('\x1A');
    return mark == std::string::npos ? std::string() : file.substr(mark);
}

bool EndsField(char c) { return IsBlank(c) || c == '\n' || c == '#'; }

size_t FirstNonBlank(const std::string& line)
{
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    return start;
}

bool IsLoopbackLine(const std::string& line, unsigned rules)
{
    const size_t start = FirstNonBlank(line);
    if (start == line.size() || line[start] == '\n')
        return false;
    if (EqualFolded(line, start, kLoopback))
        return true;
    const size_t end = start + 3;
    return (rules & kIpv6Rule) != 0 && EqualFolded(line, start, kIpv6Loopback) &&
           (end == line.size() || EndsField(line[end]));
}

// The fields after the first, up to the first '#'.
std::vector<std::string> NameFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t at = FirstNonBlank(line);
    bool first = true;
    while (at < line.size() && line[at] != '#') {
        if (EndsField(line[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < line.size() && !EndsField(line[end]))
            ++end;
        if (!first)
            fields.push_back(line.substr(at, end - at));
        first = false;
        at = end;
    }
    return fields;
}

// The name's words, split at the same white space.
std::vector<std::string> Words(const std::string& name)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < name.size()) {
        if (IsBlank(name[at]) || name[at] == '\n') {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < name.size() && !IsBlank(name[end]) && name[end] != '\n')
            ++end;
        words.push_back(name.substr(at, end - at));
        at = end;
    }
    return words;
}

bool EqualFoldedWhole(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && EqualFolded(a, 0, b);
}

// The name's words stand as consecutive fields.
bool HasFieldRun(const std::string& line, const std::string& name)
{
    const std::vector<std::string> words = Words(name);
    const std::vector<std::string> fields = NameFields(line);
    if (words.empty() || fields.size() < words.size())
        return false;
    for (size_t start = 0; start + words.size() <= fields.size(); ++start) {
        size_t i = 0;
        while (i < words.size() && EqualFoldedWhole(fields[start + i], words[i]))
            ++i;
        if (i == words.size())
            return true;
    }
    return false;
}

std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

bool DropsLine(const std::string& line, const std::string& name, unsigned rules)
{
    if (name.size() > kLongestName || !IsLoopbackLine(line, rules))
        return false;
    if ((rules & kWholeNames) != 0)
        return HasFieldRun(line, name);
    const size_t start = FirstNonBlank(line);
    for (size_t at = start; at + name.size() <= line.size(); ++at)
        if (EqualFolded(line, at, name))
            return true;
    return false;
}

bool BeginsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Lines of '#' that fill exactly `cb` bytes, the last ending in LF.
std::string CommentLines(size_t cb)
{
    constexpr size_t kCommentLineLength = 64;
    std::string lines(cb, '#');
    for (size_t end = kCommentLineLength; end < cb; end += kCommentLineLength)
        lines[end - 1] = '\n';
    if (cb > 0)
        lines[cb - 1] = '\n';
    return lines;
}

// A name the exports take: a first line holding a control byte (a 0x1A
// ends the text there, a CR may join the line end) is one no export
// writes, since they refuse such names, and so are names longer than 500
// characters. With whole names, the exports refuse a name with a '#'.
bool NameTaken(const std::string& name, unsigned rules)
{
    if (name.size() > kLongestInsertedName)
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F' ||
            ((rules & kWholeNames) != 0 && c == '#'))
            return false;
    return true;
}

struct Expected {
    std::string written;
    bool dropped = false;
    // The same without its last kept line that is not a loopback line.
    std::string shortOfALine;
    bool hasSuchALine = false;
    size_t longestLine = 0;
};

Expected Model(const std::string& file, const char* firstLine, const std::string& name, unsigned rules)
{
    Expected expected;
    if (firstLine != nullptr)
        expected.written = WithCrLf(firstLine);
    const std::string text = ApplyReadRules(file);
    size_t lastOtherLine = std::string::npos;
    size_t cbLastOtherLine = 0;
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(begin, end - begin);
        if (line.size() > expected.longestLine)
            expected.longestLine = line.size();
        if (DropsLine(line, name, rules)) {
            expected.dropped = true;
        } else {
            if (!IsLoopbackLine(line, kIpv6Rule)) {
                lastOtherLine = expected.written.size();
                cbLastOtherLine = WithCrLf(line).size();
            }
            expected.written += WithCrLf(line);
        }
        begin = end;
    }
    expected.written += AfterMark(file);
    if (lastOtherLine != std::string::npos) {
        expected.hasSuchALine = true;
        expected.shortOfALine = expected.written;
        expected.shortOfALine.erase(lastOtherLine, cbLastOtherLine);
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const bool withFirstLine = (data[0] & 1) != 0;
    const size_t cchName = (data[1] | (data[2] & 0x3F) << 8) % kNameLengthRange;
    const unsigned rules = data[2] >> 6;
    if (size - 3 < cchName)
        return 0;
    std::string name(reinterpret_cast<const char*>(data + 3), cchName);
    for (char& c : name)
        if (c == '\n' || c == '\0')
            c = 'x';
    std::string file;
    if ((data[0] & 2) != 0)
        file = CommentLines(netprep::fuzz::HostsReadBlockSize() - 8 * (data[0] >> 2));
    file.append(reinterpret_cast<const char*>(data + 3 + cchName), size - 3 - cchName);
    std::string firstLine = "127.0.0.1\t" + name + "\n";
    if ((rules & kIpv6Rule) != 0)
        firstLine += "::1\t" + name + "\n";

    const char* first = withFirstLine ? firstLine.c_str() : nullptr;
    const netprep::fuzz::LineCopy copy = netprep::fuzz::CopyHostsText(file, first, name.c_str(), rules);
    const netprep::fuzz::Scan scan = netprep::fuzz::ScanHostsText(file, first, name.c_str(), rules);
    FUZZ_REQUIRE(scan != netprep::fuzz::Scan::kFailed,
                 "a seekable stream at its start scans without a failure");
    if (BeginsWith(file, "\xFF\xFE") || BeginsWith(file, "\xFE\xFF")) {
        FUZZ_REQUIRE(copy.refused && copy.written.empty(),
                     "UTF-16 text is refused before a byte is written");
        FUZZ_REQUIRE(scan == netprep::fuzz::Scan::kUtf16,
                     "the scan refuses UTF-16 text as the copy does");
        FUZZ_REQUIRE(netprep::fuzz::IsRewriteOf(file, file) == 0, "no edit wrote UTF-16 text");
        return 0;
    }
    const std::string mark = BeginsWith(file, "\xEF\xBB\xBF") ? file.substr(0, 3) : std::string();
    Expected expected = Model(file.substr(mark.size()), first, name, rules);
    expected.written.insert(0, mark);
    expected.shortOfALine.insert(0, mark);
    FUZZ_REQUIRE(copy.copied, "a seekable stream at its start copies without a failure");
    FUZZ_REQUIRE(copy.dropped == expected.dropped,
                 "a line is reported dropped exactly when a loopback line mentions the name");
    FUZZ_REQUIRE(copy.written == expected.written,
                 "the lines that stay are written whole, LF as CR LF, then all from a 0x1A on");
    const bool changes = scan == netprep::fuzz::Scan::kChanges;
    if (!withFirstLine)
        FUZZ_REQUIRE(changes == expected.dropped,
                     "a removal changes the file exactly when it leaves a line out");
    else if (NameTaken(name, rules))
        FUZZ_REQUIRE(changes == (expected.written != file),
                     "an insertion changes the file exactly when it writes other bytes");
    else
        FUZZ_REQUIRE(changes || expected.written == file,
                     "an insertion said to change nothing writes the same bytes");
    // Lines longer than a read block are not compared; the check then says
    // no, which the repair takes as the safe answer.
    if (expected.longestLine + 2 < netprep::fuzz::HostsReadBlockSize() &&
        (!withFirstLine || NameTaken(name, rules))) {
        FUZZ_REQUIRE(netprep::fuzz::IsRewriteOf(file, copy.written) == 1,
                     "a rewrite is recognised as the rewrite of the file it was made from");
        FUZZ_REQUIRE(!expected.hasSuchALine ||
                         netprep::fuzz::IsRewriteOf(file, expected.shortOfALine) == 0,
                     "a rewrite short of a line that is not a loopback line is no rewrite");
    }
    return 0;
}
