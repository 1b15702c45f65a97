// Putting a rewritten file in place without ever leaving the destination
// half written.
#pragma once

#include <cstdio>

namespace netprep {

// Flushes a stream written from its start and tells whether its file now
// holds exactly `cbExpected` bytes. The C runtime does not always report a
// short write on a full disk (Wine's takes 8,192 of 11,500 bytes and
// answers success), so every file written is measured before it is used.
bool FlushedFileHolds(FILE* stream, unsigned long long cbExpected);

// Makes `destination` hold exactly the bytes of `source` by putting the
// source file itself in the destination's place: its bytes are flushed to
// the disk first, it takes the destination's former attributes, and then
// its name. The destination's bytes are thus never copied or half written,
// and the file in place carries the source's creation time. The source
// must lie on the destination's volume; the callers keep it beside the
// destination.
//
// 1: the destination now holds the source's bytes, and the source's name
//    is free again (also when the two paths are the same apart from the
//    case of ASCII letters; then nothing is touched).
// 0: the destination is exactly as it was and the source is where it was,
//    with its bytes: the source could not be opened or flushed, the
//    destination is read-only or cannot be replaced (held open by another
//    program, say). No other file is left behind.
int CopyFileBack(const char* source, const char* destination);

}  // namespace netprep
