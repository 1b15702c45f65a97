// The version order and lengths on their own: no registry and no file, so
// this also runs in the native sanitizer build.
#include "version/version_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace netprep {
namespace {

TEST(InstalledVersionLength, EndsAtTheStoredBytesWithoutAZeroByte)
{
    // The bytes after the stored ones stand for whatever the buffer held.
    const char data[] = "1.5XYZ\0\0";
    EXPECT_EQ(InstalledVersionLength(data, 3), 3u);
    EXPECT_EQ(InstalledVersionLength("1.5\0XY", 6), 3u);
    EXPECT_EQ(InstalledVersionLength(data, 0), 0u);
}

TEST(VersionStringLength, EndsAtTheFirstLineFeedOrZeroByte)
{
    EXPECT_EQ(VersionStringLength("1.2.3\n4.0\n"), 5u);
    EXPECT_EQ(VersionStringLength("1.2\r3"), 5u) << "a CR is part of the version";
    EXPECT_EQ(VersionStringLength("\n1.0"), 0u);
    EXPECT_EQ(VersionStringLength(""), 0u);
}

// Lengths, not terminators, bound the strings: a byte past a length never
// takes part, even where it differs.
TEST(InstalledVersionIsNewer, ComparesOnlyTheGivenLengths)
{
    const std::string installed = "1.0Z";
    const std::string version = "1.0A";
    EXPECT_FALSE(InstalledVersionIsNewer(installed.data(), 3, version.data(), 3));
    EXPECT_TRUE(InstalledVersionIsNewer(installed.data(), 4, version.data(), 3));
    EXPECT_TRUE(InstalledVersionIsNewer(installed.data(), 4, version.data(), 4));
    EXPECT_FALSE(InstalledVersionIsNewer(installed.data(), 0, version.data(), 0));
}

// The version file's first line by the text rules, from the bytes at its
// start. The line keeps its LF, and a zero byte travels inside it.
TEST(TakeFirstTextLine, ReadsTheFirstLineByTheTextRules)
{
    using namespace std::string_literals;
    const std::string a510(510, 'a');
    const std::string a511(511, 'a');
    const struct {
        const char* name;
        std::string raw;
        bool taken;
        std::string line;
    } cases[] = {
        {"CR LF reads as LF", "1.2.3\r\n2.0\r\n", true, "1.2.3\n"},
        {"LF", "1.2.3\n2.0\n", true, "1.2.3\n"},
        {"no line end", "1.2.3", true, "1.2.3"},
        {"a CR without LF stays", "1.2\r3\r\n", true, "1.2\r3\n"},
        {"a CR at the end stays", "1.0\r", true, "1.0\r"},
        {"a CR before 0x1A stays", "1.0\r\x1a\n", true, "1.0\r"},
        {"empty first line", "\r\n1.0\r\n", true, "\n"},
        {"a zero byte travels", "1.0\0x\r\n"s, true, "1.0\0x\n"s},
        {"0x1A ends the text", "1.0\x1a" "9\r\n", true, "1.0"},
        {"510 characters and the LF", a510 + "\r\n", true, a510 + "\n"},
        {"511 characters: the LF does not fit", a511 + "\r\n", true, a511},
        {"longer: cut at 511", a511 + "bbb\r\n", true, a511},
        {"empty", "", false, ""},
        {"0x1A first", "\x1a" "1.0\r\n", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char line[kVersionLineSize + 8];
        memset(line, '#', sizeof line);
        // Only the bytes a read of the file's start brings.
        const size_t cbRaw = c.raw.size() < kVersionLineReadSize ? c.raw.size() : kVersionLineReadSize;
        EXPECT_EQ(TakeFirstTextLine(c.raw.data(), cbRaw, line), c.taken);
        if (c.taken) {
            EXPECT_EQ(std::string(line, c.line.size() + 1), c.line + '\0');
        }
        EXPECT_EQ(std::string(line + kVersionLineSize, 8), std::string(8, '#'));
    }
}

}  // namespace
}  // namespace netprep
