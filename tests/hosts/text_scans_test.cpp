// The scans of the hosts pass against a byte-by-byte reading of what they
// promise, on short runs at every alignment, made of the bytes that matter
// and of those that differ from them in the one bit the scans set to test
// two bytes at once. They need no windows.h, so the native build runs them
// too: with four-byte words, as the 32-bit DLL scans, and with the 64-bit
// DLL's sixteen-byte SSE2 steps.
#include "hosts/text_stream.h"

#include "frame/ascii_case.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace netprep {
namespace {

// A fixed sequence of bytes from `alphabet`, the same on every run.
class Bytes {
public:
    explicit Bytes(std::string alphabet) : alphabet_(std::move(alphabet)) {}

    std::string Next(size_t count)
    {
        std::string bytes(count, '\0');
        for (char& c : bytes) {
            state_ = state_ * 1103515245u + 12345u;
            c = alphabet_[(state_ >> 16) % alphabet_.size()];
        }
        return bytes;
    }

private:
    std::string alphabet_;
    unsigned state_ = 1;
};

size_t LineEndOrMarkByteByByte(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] == '\n' || bytes[i] == kEndOfFileMark)
            return i;
    return count;
}

size_t MarkByteByByte(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] == kEndOfFileMark)
            return i;
    return count;
}

size_t CrLfLinesByteByByte(const char* bytes, size_t count)
{
    size_t end = 0;
    for (size_t i = 0; i < count; ++i) {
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

size_t BytePairByteByByte(const char* bytes, size_t count, const BytePair& pair)
{
    const size_t limit = count > pair.distance ? count - pair.distance : 0;
    for (size_t i = 0; i < limit; ++i)
        if (FoldAscii(static_cast<unsigned char>(bytes[i])) == FoldAscii(pair.first) &&
            FoldAscii(static_cast<unsigned char>(bytes[i + pair.distance])) == FoldAscii(pair.last))
            return i;
    return limit;
}

// Every start in the first 16 bytes and every length up to 40, so that the
// byte looked for stands at every place in a step (sixteen bytes at most)
// and in the bytes after the last whole step. Each run is copied to a block
// of its own size, where the sanitizer build catches a read past its end.
template <typename Check>
void ForEveryRun(Bytes& source, Check check)
{
    for (int round = 0; round < 200; ++round) {
        const std::string bytes = source.Next(64);
        for (size_t start = 0; start < 16; ++start)
            for (size_t count = 0; count <= 40; ++count) {
                const std::unique_ptr<char[]> run(new char[count]);
                bytes.copy(run.get(), count, start);
                check(run.get(), count);
                if (testing::Test::HasFailure())
                    return;
            }
    }
}

TEST(HostsScans, LineEndOrMarkIsTheFirstLineFeedOrEndOfFileMark)
{
    // LF and 0x1A, and bytes one bit from them: the mark bit (0x10) the
    // scan sets, the case bit and the high bit.
    Bytes source(std::string("\n\x1A\x0B\x1B\x2A\x3A\x8A\x9A" "ab", 10));
    ForEveryRun(source, [](const char* bytes, size_t count) {
        ASSERT_EQ(FindLineEndOrMark(bytes, count), LineEndOrMarkByteByByte(bytes, count))
            << "in " << testing::PrintToString(std::string(bytes, count));
    });
}

TEST(HostsScans, EndOfFileMarkIsTheFirst0x1A)
{
    // 0x1A and bytes one bit from it, and a line feed.
    Bytes source(std::string("\x1A\x1B\x0A\x3A\x9A\x18" "ab", 8));
    ForEveryRun(source, [](const char* bytes, size_t count) {
        ASSERT_EQ(FindEndOfFileMark(bytes, count), MarkByteByByte(bytes, count))
            << "in " << testing::PrintToString(std::string(bytes, count));
    });
}

TEST(HostsScans, CrLfLinesRunToTheFirstBareLineFeedOrEndOfFileMark)
{
    // CR LF pairs, bare line feeds and lone CRs, the mark, and bytes one
    // bit from each; a CR as the last byte of a step and a line feed as the
    // first of the next.
    Bytes source(std::string("\r\n\r\n\r\n\x1A\x0D\x0A\x8D\x8A\x0E\x1B" "ab", 16));
    ForEveryRun(source, [](const char* bytes, size_t count) {
        ASSERT_EQ(EndOfCrLfLines(bytes, count), CrLfLinesByteByByte(bytes, count))
            << "in " << testing::PrintToString(std::string(bytes, count));
    });
}

TEST(HostsScans, BytePairIsFoundWhereBothEndsOfTheNameStand)
{
    const struct {
        const char* name;
        // The name's ends in either case, and bytes one bit from them.
        std::string alphabet;
        BytePair pair;
    } kCases[] = {
        {"LettersInEitherCase", "sSrRxX\n", {'s', 'R', 3}},
        {"OneLetterName", "aAbB\x01!", {'A', 'A', 0}},
        // A CR (0x0D) differs from '-' (0x2D) in the case bit alone.
        {"NoLetterAtTheStart", "-\r.\x0E" "ab", {'-', '.', 5}},
        // Only A to Z fold; 0xE4 is not the other case of 0xC4.
        {"HighBytesDoNotFold", std::string("\xC4\xE4x", 3) + "X", {0xC4, 'x', 1}},
    };
    for (const auto& entry : kCases) {
        SCOPED_TRACE(entry.name);
        Bytes source(entry.alphabet);
        ForEveryRun(source, [&](const char* bytes, size_t count) {
            ASSERT_EQ(FindBytePair(bytes, count, entry.pair), BytePairByteByByte(bytes, count, entry.pair))
                << "in " << testing::PrintToString(std::string(bytes, count));
        });
    }
}

}  // namespace
}  // namespace netprep
