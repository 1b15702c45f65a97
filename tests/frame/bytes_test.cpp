// The memory and string helpers that stand where the C runtime's would: no
// Windows, so this also runs in the native sanitizer build, where reading
// or writing one byte outside a range is a finding.
#include "frame/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace netprep {
namespace {

// Bytes that differ from their neighbours, so a byte copied from the wrong
// place shows.
std::vector<unsigned char> Pattern(size_t count)
{
    std::vector<unsigned char> bytes(count);
    // Since 7 is odd, i * 7 + 1 takes 256 different values before any repeats, so every byte of a
    // 64- or 96-byte pattern is unique. None of the first 64 bytes is 0xEE (that value first comes
    // at i = 107), so a copied byte always stands out against the fill.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return bytes;
}

// Copies of every length across the word size, from and to every
// alignment: a word-at-a-time loop goes wrong at its edges.
TEST(CopyBytes, CopiesEveryLengthFromEveryAlignmentAndNothingElse)
{
    // The furthest reach is offset 7 plus 40 bytes, which is 47. That stays inside both 64-byte
    // buffers and leaves at least 17 fill bytes after every copy, where a write past the end would
    // show.
    const std::vector<unsigned char> source = Pattern(64);
    for (size_t from = 0; from < 8; ++from) {
        for (size_t to = 0; to < 8; ++to) {
            // A length of 0 is included: copying nothing must leave the target all 0xEE.
            for (size_t cb = 0; cb <= 40; ++cb) {
                SCOPED_TRACE(testing::Message() << "from +" << from << ", to +" << to << ", " << cb << " bytes");
                std::vector<unsigned char> target(64, 0xEE);
                CopyBytes(target.data() + to, source.data() + from, cb);
                std::vector<unsigned char> expected(64, 0xEE);
                for (size_t i = 0; i < cb; ++i)
                    expected[to + i] = source[from + i];
                // ASSERT rather than EXPECT returns from the test at the first mismatch, so one
                // fault does not report for every remaining combination.
                ASSERT_EQ(target, expected);
            }
        }
    }
}

// Overlapping ranges in both directions, by every distance up to past a
// word: the result is what copying through a separate buffer gives.
TEST(MoveBytes, OverlappingRangesEndAsIfCopiedThroughABuffer)
{
    for (int distance = -17; distance <= 17; ++distance) {
        for (size_t cb = 0; cb <= 40; ++cb) {
            SCOPED_TRACE(testing::Message() << "distance " << distance << ", " << cb << " bytes");
            std::vector<unsigned char> bytes = Pattern(96);
            const size_t from = 24;
            // With from fixed at 24, the destination runs from 7 to 41. A negative distance moves
            // bytes down over their own start, and a positive one moves them up over their own
            // end. The largest destination end is 41 + 40 = 81, which is still inside 96.
            const size_t to = static_cast<size_t>(static_cast<int>(from) + distance);
            std::vector<unsigned char> expected = bytes;
            // The moved bytes are taken out before anything is written, so the expected result
            // never sees overlapping data.
            const std::vector<unsigned char> moved(bytes.begin() + from, bytes.begin() + from + cb);
            std::copy(moved.begin(), moved.end(), expected.begin() + to);
            MoveBytes(bytes.data() + to, bytes.data() + from, cb);
            ASSERT_EQ(bytes, expected);
        }
    }
}

TEST(FillBytes, FillsEveryLengthAtEveryAlignmentAndNothingElse)
{
    // 0x80 and 0xFF have the top bit set. Spreading them across a word must still give exactly
    // those bytes.
    for (const unsigned char value : {0x00, 0x5A, 0x80, 0xFF}) {
        for (size_t at = 0; at < 8; ++at) {
            for (size_t cb = 0; cb <= 40; ++cb) {
                SCOPED_TRACE(testing::Message() << "value " << int(value) << ", at +" << at << ", " << cb << " bytes");
                std::vector<unsigned char> bytes(64, 0xEE);
                FillBytes(bytes.data() + at, value, cb);
                std::vector<unsigned char> expected(64, 0xEE);
                std::fill(expected.begin() + at, expected.begin() + at + cb, value);
                ASSERT_EQ(bytes, expected);
            }
        }
    }
}

// Bytes compare as unsigned, whatever the compiler's plain char: memcmp's
// rule, which the compiler relies on where it calls memcmp itself.
TEST(CompareBytes, FirstDifferingByteDecidesAsUnsigned)
{
    // The cases use std::string so that bytes such as '\0' and '\xFF' keep their exact length. A
    // string literal would end at its first zero.
    const struct {
        const char* name;
        std::string a;
        std::string b;
        size_t cb;
        int sign;
    } cases[] = {
        {"equal", "abc", "abc", 3, 0},
        {"nothing compared", "abc", "xyz", 0, 0},
        {"only the bytes asked for", "abX", "abY", 2, 0},
        {"smaller first difference", "abc", "abd", 3, -1},
        {"larger first difference", "b", "a", 1, 1},
        {"0x80 after 0x7F", "\x80", "\x7F", 1, 1},
        {"0xFF after 0x00", std::string(1, '\xFF'), std::string(1, '\0'), 1, 1},
        {"zero bytes compared too", std::string("a\0b", 3), std::string("a\0c", 3), 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = CompareBytes(c.a.data(), c.b.data(), c.cb);
        // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1. For example, a
        // result of 5 gives 1 - 0 = 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

TEST(FindByte, FindsTheFirstWithinTheRangeOnly)
{
    // The explicit length of 6 keeps the zero at index 2 and 0xFF at index 5 inside the string.
    const std::string bytes("ab\0cb\xFF", 6);
    EXPECT_EQ(FindByte(bytes.data(), 'b', bytes.size()), bytes.data() + 1);
    EXPECT_EQ(FindByte(bytes.data(), 0, bytes.size()), bytes.data() + 2) << "a zero byte is a byte";
    // The value 0xFF is passed as an int and matches the stored byte '\xFF'.
    EXPECT_EQ(FindByte(bytes.data(), 0xFF, bytes.size()), bytes.data() + 5);
    // The 'c' sits at index 3, one past a 3-byte range that covers indexes 0 to 2.
    EXPECT_EQ(FindByte(bytes.data(), 'c', 3), nullptr) << "beyond the range";
    EXPECT_EQ(FindByte(bytes.data(), 'a', 0), nullptr);
}

TEST(StringLength, CountsToTheTerminatorAndNoFurtherThanTheBound)
{
    EXPECT_EQ(StringLength(""), 0u);
    EXPECT_EQ(StringLength("hosts"), 5u);
    EXPECT_EQ(StringLengthBounded("hosts", 10), 5u);
    // When the bound equals the length, the terminator at index 5 lies outside the range.
    EXPECT_EQ(StringLengthBounded("hosts", 5), 5u);
    // No terminator within the bound: the bound, and nothing past it read.
    const char unterminated[3] = {'a', 'b', 'c'};
    // The array has no terminator. Reading index 3 would fall outside it, which the sanitizer
    // build reports.
    EXPECT_EQ(StringLengthBounded(unterminated, sizeof unterminated), 3u);
    EXPECT_EQ(StringLengthBounded(unterminated, 0), 0u);
}

TEST(CompareStrings, OrdersByUnsignedBytesAndAPrefixFirst)
{
    // In the "0xE9 after ASCII" case, 0xE9 (233) sorts after 'e' (101) only when it is read as
    // unsigned.
    const struct {
        const char* name;
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"equal", "s3cret", "s3cret", 0},
        {"both empty", "", "", 0},
        {"prefix first", "pass", "password", -1},
        {"longer after", "password", "pass", 1},
        {"case counts", "Pass", "pass", -1},
        {"0xE9 after ASCII", "caf\xE9", "cafe", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = CompareStrings(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

TEST(StringStartsWith, ComparesThePrefixByteForByte)
{
    const struct {
        const char* name;
        const char* text;
        const char* prefix;
        bool expected;
    } cases[] = {
        {"the prefix", "MSTCP", "MSTCP", true},
        {"longer text", "MSTCP0001", "MSTCP", true},
        {"shorter text", "MSTC", "MSTCP", false},
        {"case counts", "mstcp", "MSTCP", false},
        {"empty prefix", "anything", "", true},
        {"empty text", "", "M", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringStartsWith(c.text, c.prefix), c.expected);
    }
}

// A buffer with guard bytes behind its stated size.
struct Buffer {
    // The whole 32-byte buffer starts as '#'. The initial text is then laid over its front.
    explicit Buffer(const std::string& initial = "")
    {
        bytes.assign(kGuarded, '#');
        std::copy(initial.begin(), initial.end(), bytes.begin());
    }
    // Whether nothing at or past `size` was written.
    bool GuardsIntact(size_t size) const
    {
        // This checks every byte from size to the end of the vector, not only the byte at size.
        return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(size), bytes.end(),
                           [](char c) { return c == '#'; });
    }
    // 32 is larger than any stated size used below, which is at most 16, so guard bytes always
    // follow.
    static constexpr size_t kGuarded = 32;
    std::vector<char> bytes;
};

TEST(CopyString, FitsWholeOrIsCutAndSaysSo)
{
    const struct {
        const char* name;
        const char* from;
        size_t cbTo;
        bool fits;
        std::string result;
    } cases[] = {
        {"room to spare", "abc", 8, true, "abc"},
        {"exactly fits with its terminator", "abc", 4, true, "abc"},
        {"one byte short: cut", "abcd", 4, false, "abc"},
        {"room for the terminator only", "abc", 1, false, ""},
        {"empty text", "", 1, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer to;
        EXPECT_EQ(CopyString(to.bytes.data(), c.cbTo, c.from), c.fits);
        // Building the string reads up to the first zero, so it also checks that a terminator was
        // written within cbTo. For example, a cbTo of 1 gives "".
        EXPECT_EQ(std::string(to.bytes.data()), c.result);
        EXPECT_TRUE(to.GuardsIntact(c.cbTo));
    }
    Buffer none;
    // A size of 0 leaves no room even for a terminator. The call reports false, and
    // GuardsIntact(0) checks that the whole buffer is untouched.
    EXPECT_FALSE(CopyString(none.bytes.data(), 0, "abc"));
    EXPECT_TRUE(none.GuardsIntact(0)) << "a buffer of no bytes is not written";
}

// cbTo covers the whole buffer, including the text already in it. For example, "ab" with "cde" in
// 5 bytes leaves room for 2 more bytes plus the terminator, so the result is "abcd" and the call
// returns false.
TEST(AppendString, FitsWholeOrIsCutAndSaysSo)
{
    const struct {
        const char* name;
        std::string to;
        const char* from;
        size_t cbTo;
        bool fits;
        std::string result;
    } cases[] = {
        {"room to spare", std::string("path\0", 5), "\\sub", 16, true, "path\\sub"},
        {"exactly fits", std::string("ab\0", 3), "cd", 5, true, "abcd"},
        {"one byte short: cut", std::string("ab\0", 3), "cde", 5, false, "abcd"},
        {"full already", std::string("abcd\0", 5), "e", 5, false, "abcd"},
        {"nothing to append", std::string("abcd\0", 5), "", 5, true, "abcd"},
        {"empty string first", std::string("\0", 1), "abc", 4, true, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's text includes its terminating zero, which the Buffer copies in along with
        // the letters.
        Buffer to(c.to);
        EXPECT_EQ(AppendString(to.bytes.data(), c.cbTo, c.from), c.fits);
        EXPECT_EQ(std::string(to.bytes.data()), c.result);
        EXPECT_TRUE(to.GuardsIntact(c.cbTo));
    }
    // No terminator within the stated size: nothing is written, and nothing
    // past the size is read.
    Buffer unterminated("abcd");
    // All 4 stated bytes are letters and byte 4 is already a guard '#', so there is no terminator
    // to append after.
    EXPECT_FALSE(AppendString(unterminated.bytes.data(), 4, "e"));
    // Exactly 4 bytes are read because there is no zero to stop at.
    EXPECT_EQ(std::string(unterminated.bytes.data(), 4), "abcd");
    EXPECT_TRUE(unterminated.GuardsIntact(4));
}

}  // namespace
}  // namespace netprep
