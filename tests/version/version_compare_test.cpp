// The version order and lengths on their own: no registry and no file, so
// this also runs in the native sanitizer build.
#include "version/version_compare.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace netprep
