// Formatted text into a buffer of a stated size, the library's own in
// place of snprintf: the DLL links no C runtime, and wsprintfA takes no
// size. No Windows headers, so the units that use it also build natively
// for sanitizers and fuzzers.
#pragma once

#include <cstdarg>
#include <cstddef>

// The compiler checks each call's arguments against its format as it does
// for printf. The conversions below mean what they mean there.
#if defined(__clang__)
#define NETPREP_FORMAT_CHECK(formatIndex, firstArgument) \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define NETPREP_FORMAT_CHECK(formatIndex, firstArgument) \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#endif

namespace netprep {

// Writes `format` into `buffer`, a buffer of `cbBuffer` bytes, with each
// conversion replaced by the next argument:
//   %s  a string (a null pointer as "(null)"); a precision reads no more
//       than that many characters, so a text without terminator can be cut
//   %c  one character
//   %d %i  a signed integer; %u %x %X  an unsigned one, in decimal or in
//       hexadecimal with small or capital letters
//   %%  a percent sign
// Integers take the lengths l (long: 32 bits on Windows), ll (64 bits) and
// z (size_t). Between the % and the conversion may stand the flags - (to
// the left of its field) and 0 (padded with zeros), a field width and, after
// a dot, a precision (a string's most characters, an integer's fewest
// digits); either may be *, taken from an int argument. Any other
// conversion is written as it stands together with the rest of the format,
// and no further argument is taken, so none is read as the wrong type.
//
// Returns the length of the whole text, terminator not counted. The buffer
// always ends with a terminator (unless `cbBuffer` is 0, when nothing is
// written), so when the result is `cbBuffer` or more the text did not fit
// and the buffer holds its first cbBuffer - 1 characters.
size_t FormatText(char* buffer, size_t cbBuffer, const char* format, ...)
    NETPREP_FORMAT_CHECK(3, 4);

// As FormatText, with the arguments in a va_list.
size_t FormatTextList(char* buffer, size_t cbBuffer, const char* format, va_list arguments)
    NETPREP_FORMAT_CHECK(3, 0);

}  // namespace netprep
