// The version order against the rules it must keep whatever the bytes: a
// strict total order (exactly one of two different strings is newer, never
// both, never a string against itself; transitive), byte by byte as signed
// characters, and the lengths end where they say. The worked examples are
// checked once at start-up. The version file's first line, read from the
// bytes at the file's start, is what the text rules make of the whole file.
#include "tests/native/fuzz/oracle.h"
#include "version/version_compare.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using netprep::InstalledVersionIsNewer;
using netprep::kVersionLineReadSize;
using netprep::kVersionLineSize;
using netprep::TakeFirstTextLine;
using netprep::InstalledVersionLength;
using netprep::VersionStringLength;

bool Newer(const std::string& installed, const std::string& version)
{
    return InstalledVersionIsNewer(installed.data(), installed.size(), version.data(),
                                   version.size());
}

void CheckWorkedExamples()
{
    const struct {
        const char* installed;
        const char* version;
        bool newer;
    } examples[] = {
        {"1.0.3", "1.0.1", true},   {"1.0.1", "1.0.3", false}, {"1.0.1", "1.0.1", false},
        {"1.9", "1.10", true},      {"1.10", "1.9", false},    {"10.0", "9.0", false},
        {"1.0.1", "1.0", true},     {"1.0", "1.0.1", false},   {"1.0B", "1.0b", false},
        {"1.0 ", "1.0", true},      {"2.0", "", true},         {"1.0a", "1.0\xe9", true},
        {"01.10", "01.09", true},
    };
    for (const auto& example : examples)
        FUZZ_REQUIRE(Newer(example.installed, example.version) == example.newer,
                     "a worked example of the version order");
}

// Splits the input at its first two zero bytes into up to three strings.
void Split(const uint8_t* data, size_t size, std::string parts[3])
{
    int part = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && part < 2)
            ++part;
        else
            parts[part].push_back(static_cast<char>(data[i]));
    }
}

// The text rules over the whole file, the simple way: CR LF reads as LF,
// 0x1A ends the text; then the first line, LF included, cut at 511.
std::string FirstLineModel(const uint8_t* data, size_t size)
{
    std::string text;
    for (size_t i = 0; i < size && data[i] != 0x1A; ++i) {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            continue;
        text.push_back(static_cast<char>(data[i]));
    }
    const size_t lineFeed = text.find('\n');
    if (lineFeed != std::string::npos)
        text.resize(lineFeed + 1);
    if (text.size() > kVersionLineSize - 1)
        text.resize(kVersionLineSize - 1);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CheckWorkedExamples();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string parts[3];
    Split(data, size, parts);
    const std::string& a = parts[0];
    const std::string& b = parts[1];
    const std::string& c = parts[2];

    FUZZ_REQUIRE(!Newer(a, a), "a version is never newer than itself");
    if (a == b)
        FUZZ_REQUIRE(!Newer(a, b) && !Newer(b, a), "equal versions: neither is newer");
    else
        FUZZ_REQUIRE(Newer(a, b) != Newer(b, a), "of two different versions exactly one is newer");
    if (Newer(a, b) && Newer(b, c))
        FUZZ_REQUIRE(Newer(a, c), "the order is transitive");

    // The first difference decides, as signed characters; else the longer.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const bool expected = i < a.size() && i < b.size()
                              ? static_cast<signed char>(a[i]) > static_cast<signed char>(b[i])
                              : a.size() > b.size();
    FUZZ_REQUIRE(Newer(a, b) == expected, "the first differing signed byte decides");

    // The registry data: the installed string ends at the first zero byte or
    // at the stored bytes, never past them. The raw input holds its zeros.
    const char* raw = reinterpret_cast<const char*>(data);
    const size_t cchInstalled = InstalledVersionLength(raw, size);
    const void* firstZero = memchr(raw, 0, size);
    FUZZ_REQUIRE(cchInstalled == (firstZero != nullptr
                                      ? static_cast<size_t>(static_cast<const char*>(firstZero) - raw)
                                      : size),
                 "the installed string ends at its first zero byte or its stored bytes");

    // The version file's line: up to its first LF or zero byte.
    const size_t cchVersion = VersionStringLength(a.c_str());
    FUZZ_REQUIRE(cchVersion <= a.size(), "the version string lies inside its line");
    FUZZ_REQUIRE(memchr(a.data(), '\n', cchVersion) == nullptr,
                 "the version string holds no line end");
    FUZZ_REQUIRE(cchVersion == a.size() || a[cchVersion] == '\n',
                 "the version string ends at the first LF");

    // The first line, from no more bytes than a read of the file's start.
    char line[kVersionLineSize];
    const std::string modelLine = FirstLineModel(data, size);
    const bool taken = TakeFirstTextLine(raw, size < kVersionLineReadSize ? size : kVersionLineReadSize, line);
    FUZZ_REQUIRE(taken == !modelLine.empty(), "a first line is taken when the text has a character");
    if (taken)
        FUZZ_REQUIRE(std::string(line, modelLine.size() + 1) == modelLine + '\0',
                     "the first line is what the text rules make of the whole file");
    return 0;
}
