// The version strings and their order. Plain C++ without windows.h, so it
// can also be built natively under sanitizers and fuzzers.
#pragma once

#include <cstddef>

namespace netprep {

// The version file's first line: at most 511 characters and a zero byte.
constexpr size_t kVersionLineSize = 512;
// The bytes at the start of the file that such a line can come from: each
// byte gives one character, except a CR LF, which gives one LF and ends
// the line.
constexpr size_t kVersionLineReadSize = kVersionLineSize;

// The first line of a text file whose first `cbRaw` bytes are `raw`, read
// by the platform's text rules (a CR LF pair reads as one LF; a CR without
// an LF after it stays; the byte 0x1A ends the text): its characters up to
// and including the first LF, at most kVersionLineSize - 1 of them, and a
// zero byte, into `line` (kVersionLineSize bytes). Zero bytes of the file
// are carried as they are. False when the text holds not a single
// character (an empty file, or one that starts with 0x1A); `line` is then
// not to be used.
bool TakeFirstTextLine(const char* raw, size_t cbRaw, char* line);

// Length of the version string in a version file's first line: up to, not
// including, the first LF or zero byte.
size_t VersionStringLength(const char* line);

// Length of the installed string in registry data of `cbStored` bytes: up to
// the first zero byte, and never beyond the stored bytes, since data stored
// without a terminator (a string written without it, binary data) has none.
size_t InstalledVersionLength(const char* data, size_t cbStored);

// True when `installed` sorts strictly after `version`: byte by byte as
// signed characters (0x80-0xFF before 0x01-0x7F), case counting, and a
// string before every longer string that begins with it. Versions are
// compared as text, never as numbers: "1.9" sorts after "1.10".
bool InstalledVersionIsNewer(const char* installed, size_t cchInstalled, const char* version,
                             size_t cchVersion);

}  // namespace netprep
