/*
 * Cuts a version file's first text line out of its raw bytes, measures version strings, and orders
 * them byte by byte. TakeFirstTextLine fills the line buffer that VersionStringLength then
 * measures, while InstalledVersionLength bounds registry data that may lack a terminator.
 */
#include "version/version_compare.h"

namespace netprep {

namespace {
constexpr char kEndOfFileMark = '\x1A';
}  // namespace

bool TakeFirstTextLine(const char* raw, size_t cbRaw, char* line)
{
    size_t cch = 0;
    // Stopping at kVersionLineSize - 1 keeps the terminator written below inside the buffer: 600
    // bytes of 'a' give 511 characters.
    for (size_t i = 0; i < cbRaw && cch < kVersionLineSize - 1; ++i) {
        char c = raw[i];
        if (c == kEndOfFileMark)
            break;
        // A CR as the last read byte has no LF to pair with, so it stays a CR.
        if (c == '\r' && i + 1 < cbRaw && raw[i + 1] == '\n') {
            c = '\n';
            ++i;
        }
        line[cch++] = c;
        if (c == '\n')
            break;
    }
    if (cch == 0)
        return false;
    line[cch] = '\0';
    return true;
}

size_t VersionStringLength(const char* line)
{
    size_t cch = 0;
    while (line[cch] != '\0' && line[cch] != '\n')
        ++cch;
    return cch;
}

size_t InstalledVersionLength(const char* data, size_t cbStored)
{
    size_t cch = 0;
    while (cch < cbStored && data[cch] != '\0')
        ++cch;
    return cch;
}

bool InstalledVersionIsNewer(const char* installed, size_t cchInstalled, const char* version,
                             size_t cchVersion)
{
    // Signed whatever the compiler's plain char is, so bytes 0x80-0xFF sort
    // before ASCII on every build, as installation scripts expect.
    for (size_t i = 0; i < cchInstalled && i < cchVersion; ++i) {
        const signed char installedChar = static_cast<signed char>(installed[i]);
        const signed char versionChar = static_cast<signed char>(version[i]);
        if (installedChar != versionChar)
            return installedChar > versionChar;
    }
    // Equal prefixes: only the longer installed string is newer, so "1.2a" beats "1.2" and equal
    // strings give false.
    return cchInstalled > cchVersion;
}

}  // namespace netprep
