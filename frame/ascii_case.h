// Letter case without the locale: only the ASCII letters A to Z fold, so a
// byte of a code page's upper half compares as itself whatever the system's
// code page. Standard C++ only, so the pure rules that use it still build
// natively for sanitizers and fuzzers.
#pragma once

#include <cstddef>

namespace netprep {

constexpr unsigned char FoldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

constexpr unsigned char UpperAscii(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The first `count` bytes of `a` and `b` are equal, letters of either case.
inline bool EqualIgnoringAsciiCase(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Two zero-terminated strings are equal, letters of either case.
inline bool EqualIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (FoldAscii(static_cast<unsigned char>(*a)) != FoldAscii(static_cast<unsigned char>(*b)))
            return false;
        if (*a == '\0')
            return true;
    }
}

}  // namespace netprep
