// The library's own formatter: what each conversion writes, that no buffer
// is written past its stated size at any size, and that it writes what the
// C library's snprintf writes for every combination they share. No
// Windows, so this also runs in the native sanitizer build.
#include "frame/format_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace netprep {
namespace {

using Formatter = std::function<size_t(char* buffer, size_t cbBuffer)>;

// The guard bytes after a buffer's stated size.
constexpr size_t kGuard = 16;

// Formats once with room to spare and then into every smaller buffer, down
// to none: the result is always the whole length, the buffer holds as much
// as fits and a terminator, and nothing past its size is written.
void ExpectFormats(const Formatter& format, const std::string& expected)
{
    for (size_t cbBuffer = expected.size() + 2;; --cbBuffer) {
        SCOPED_TRACE(testing::Message() << "a buffer of " << cbBuffer << " bytes");
        std::vector<char> buffer(cbBuffer + kGuard, '#');
        EXPECT_EQ(format(cbBuffer == 0 ? nullptr : buffer.data(), cbBuffer), expected.size());
        if (cbBuffer > 0) {
            EXPECT_EQ(std::string(buffer.data()), expected.substr(0, cbBuffer - 1));
        }
        for (size_t i = cbBuffer; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], '#') << "written at " << i;
        if (cbBuffer == 0)
            break;
    }
}

TEST(FormatText, EachConversionWritesWhatItSays)
{
    const char unterminated[4] = {'l', 'i', 'n', 'e'};
    const struct {
        const char* name;
        std::string expected;
        Formatter format;
    } cases[] = {
        {"plain text", "127.0.0.1", [](char* b, size_t n) { return FormatText(b, n, "127.0.0.1"); }},
        {"the inserted line", "127.0.0.1\tnetmeld-gw\r\n",
         [](char* b, size_t n) { return FormatText(b, n, "127.0.0.1\t%s\r\n", "netmeld-gw"); }},
        {"two strings", "C:\\WINDOWS\\HOSTS",
         [](char* b, size_t n) { return FormatText(b, n, "%s%s", "C:\\WINDOWS\\", "HOSTS"); }},
        {"empty string", "[]", [](char* b, size_t n) { return FormatText(b, n, "[%s]", ""); }},
        {"null string", "(null)",
         [](char* b, size_t n) { return FormatText(b, n, "%s", static_cast<const char*>(nullptr)); }},
        {"precision cuts a text without terminator", "lin",
         [&](char* b, size_t n) { return FormatText(b, n, "%.3s", unterminated); }},
        {"precision from an argument", "line",
         [&](char* b, size_t n) { return FormatText(b, n, "%.*s", 4, unterminated); }},
        {"negative precision counts as none", "hosts",
         [](char* b, size_t n) { return FormatText(b, n, "%.*s", -1, "hosts"); }},
        {"string to the right of its field", "  abc",
         [](char* b, size_t n) { return FormatText(b, n, "%5s", "abc"); }},
        {"string to the left of its field", "abc  |",
         [](char* b, size_t n) { return FormatText(b, n, "%-5s|", "abc"); }},
        {"character", "x=A", [](char* b, size_t n) { return FormatText(b, n, "x=%c", 'A'); }},
        {"percent sign", "100%", [](char* b, size_t n) { return FormatText(b, n, "%d%%", 100); }},
        {"negative", "-42", [](char* b, size_t n) { return FormatText(b, n, "%d", -42); }},
        {"the most negative int", "-2147483648",
         [](char* b, size_t n) { return FormatText(b, n, "%d", INT_MIN); }},
        {"%i", "7", [](char* b, size_t n) { return FormatText(b, n, "%i", 7); }},
        {"unsigned", "4294967295", [](char* b, size_t n) { return FormatText(b, n, "%u", UINT_MAX); }},
        {"hexadecimal", "deadbeef", [](char* b, size_t n) { return FormatText(b, n, "%x", 0xDEADBEEFu); }},
        {"capital hexadecimal", "DEADBEEF",
         [](char* b, size_t n) { return FormatText(b, n, "%X", 0xDEADBEEFu); }},
        {"a registry code", "error 0x000003F5",
         [](char* b, size_t n) { return FormatText(b, n, "error 0x%08lX", 1013ul); }},
        {"64 bits", "18446744073709551615",
         [](char* b, size_t n) { return FormatText(b, n, "%llu", ULLONG_MAX); }},
        {"64 bits, most negative", "-9223372036854775808",
         [](char* b, size_t n) { return FormatText(b, n, "%lld", LLONG_MIN); }},
        {"64 bits just past 32", "4294967296",
         [](char* b, size_t n) { return FormatText(b, n, "%llu", 4294967296ull); }},
        {"64 bits in hexadecimal", "123456789abcdef0",
         [](char* b, size_t n) { return FormatText(b, n, "%llx", 0x123456789ABCDEF0ull); }},
        {"size_t", "700000", [](char* b, size_t n) { return FormatText(b, n, "%zu", size_t{700000}); }},
        {"width", "   42", [](char* b, size_t n) { return FormatText(b, n, "%5d", 42); }},
        {"zeros after the sign", "-0042", [](char* b, size_t n) { return FormatText(b, n, "%05d", -42); }},
        {"fewest digits", "007", [](char* b, size_t n) { return FormatText(b, n, "%.3d", 7); }},
        {"no digit for zero at precision 0", "[]", [](char* b, size_t n) { return FormatText(b, n, "[%.0u]", 0u); }},
        {"width from an argument", "   42", [](char* b, size_t n) { return FormatText(b, n, "%*d", 5, 42); }},
        {"negative width from an argument goes left", "42   |",
         [](char* b, size_t n) { return FormatText(b, n, "%*d|", -5, 42); }},
        {"a wide field", std::string(300, ' ') + "1",
         [](char* b, size_t n) { return FormatText(b, n, "%301d", 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFormats(c.format, c.expected);
    }
}

// A conversion it does not know is written as it stands, with everything
// after it, and no argument is taken for it or after it: a double is never
// read as an int nor a string.
TEST(FormatText, UnknownConversionIsWrittenAsItStandsAndEndsTheArguments)
{
    // Built at run time, so the compiler's own check of formats lets them pass.
    const std::string floating = "%d and %.2f and %s";
    const std::string wide = "%ls then %d";
    char buffer[64];
    EXPECT_EQ(FormatText(buffer, sizeof buffer, floating.c_str(), 1, 2.5, "never read"), 17u);
    EXPECT_STREQ(buffer, "1 and %.2f and %s");
    EXPECT_EQ(FormatText(buffer, sizeof buffer, wide.c_str(), L"w", 3), wide.size());
    EXPECT_EQ(std::string(buffer), wide);
}

// Every combination of flags, width, precision, length and conversion
// that both know, against the C library's own snprintf.
TEST(FormatText, WritesWhatSnprintfWritesForEveryCombinationTheyShare)
{
    const char* const flagSets[] = {"", "-", "0", "-0"};
    const char* const widths[] = {"", "1", "6", "22"};
    const char* const precisions[] = {"", ".0", ".1", ".5", ".21"};
    const char* const integerTypes[] = {"d", "i", "u", "x", "X"};
    auto compare = [&](const std::string& format, auto value) {
        char expected[128];
        char actual[128];
        const int cchExpected = std::snprintf(expected, sizeof expected, format.c_str(), value);
        const size_t cchActual = FormatText(actual, sizeof actual, format.c_str(), value);
        ASSERT_GE(cchExpected, 0);
        ASSERT_EQ(std::string(actual), std::string(expected)) << "format " << format;
        ASSERT_EQ(cchActual, static_cast<size_t>(cchExpected)) << "format " << format;
    };
    for (const char* flags : flagSets) {
        for (const char* width : widths) {
            for (const char* precision : precisions) {
                const std::string conversion = std::string("[%") + flags + width + precision;
                for (const char* type : integerTypes) {
                    const bool isSigned = type[0] == 'd' || type[0] == 'i';
                    if (isSigned) {
                        for (int value : {0, 1, -1, 42, -42, 123456, INT_MAX, INT_MIN})
                            compare(conversion + type + "]", value);
                        for (long value : {0L, -7L, LONG_MAX, LONG_MIN})
                            compare(conversion + "l" + type + "]", value);
                        for (long long value : {0LL, -1LL, 4294967295LL, 4294967296LL, -1000000000000LL,
                                                LLONG_MAX, LLONG_MIN})
                            compare(conversion + "ll" + type + "]", value);
                        for (std::ptrdiff_t value : {std::ptrdiff_t{0}, std::ptrdiff_t{-5}, PTRDIFF_MAX})
                            compare(conversion + "z" + type + "]", value);
                    } else {
                        for (unsigned value : {0u, 1u, 42u, 0xDEADBEEFu, UINT_MAX})
                            compare(conversion + type + "]", value);
                        for (unsigned long value : {0UL, 10UL, ULONG_MAX})
                            compare(conversion + "l" + type + "]", value);
                        for (unsigned long long value : {0ULL, 4294967295ULL, 4294967296ULL,
                                                         0x123456789ABCDEF0ULL, 10000000000000000000ULL,
                                                         ULLONG_MAX})
                            compare(conversion + "ll" + type + "]", value);
                        for (size_t value : {size_t{0}, size_t{12345}, SIZE_MAX})
                            compare(conversion + "z" + type + "]", value);
                    }
                }
                // The 0 flag means nothing for text, and C leaves it undefined.
                if (std::string(flags).find('0') != std::string::npos)
                    continue;
                for (const char* text : {"", "a", "hosts", "netmeld-gw.example"})
                    compare(conversion + "s]", text);
                if (precision[0] == '\0')
                    for (int c : {int{'x'}, int{'\t'}, 0x7F})
                        compare(conversion + "c]", c);
            }
        }
    }
}

}  // namespace
}  // namespace netprep
