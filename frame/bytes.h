// Memory and string helpers of the library's own. The DLL links no C
// runtime, so these stand where memcpy, strlen and their kin would; the
// calls of memcpy, memmove, memset and memcmp that the compiler makes by
// itself (a structure copied, an array zeroed) reach them through
// frame/compiler_calls.cpp. No Windows headers, so the units that use them
// also build natively for sanitizers and fuzzers.
#pragma once

#include <cstddef>

namespace netprep {

// `cb` bytes from `from` to `to`, which do not overlap.
void CopyBytes(void* to, const void* from, size_t cb);

// As CopyBytes, for ranges that may overlap.
void MoveBytes(void* to, const void* from, size_t cb);

void FillBytes(void* to, unsigned char value, size_t cb);

// Below 0, 0 or above 0 as the first differing byte of `a`, taken as
// unsigned, is below, equal to or above that of `b`; 0 for `cb` 0.
int CompareBytes(const void* a, const void* b, size_t cb);

// The first byte `value` in bytes[0, cb), or null.
const char* FindByte(const char* bytes, unsigned char value, size_t cb);

// Characters before the terminator.
size_t StringLength(const char* text);

// As StringLength, but reads no further than `cchMax` characters: returns
// `cchMax` when there is no terminator among them.
size_t StringLengthBounded(const char* text, size_t cchMax);

// As CompareBytes, over two zero-terminated strings: a string sorts before
// every longer string that begins with it.
int CompareStrings(const char* a, const char* b);

// Whether `text` begins with `prefix`, byte for byte; every text begins
// with "".
bool StringStartsWith(const char* text, const char* prefix);

// Copies `from` into `to`, a buffer of `cbTo` bytes. True when it fits
// whole with its terminator. False when it does not: `to` then holds the
// first cbTo - 1 characters and a terminator, a cut text that the caller
// must not take for the whole (with `cbTo` 0 nothing is written).
[[nodiscard]] bool CopyString(char* to, size_t cbTo, const char* from);

// Appends `from` to the string in `to`, a buffer of `cbTo` bytes in all.
// True when the whole of it fits. False when it does not (`to` then holds
// as much as fits and a terminator), or when `to` holds no terminator
// within its `cbTo` bytes (nothing is written then).
[[nodiscard]] bool AppendString(char* to, size_t cbTo, const char* from);

}  // namespace netprep
