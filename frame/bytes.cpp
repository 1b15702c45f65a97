// Compiled so that the compiler cannot recognise a loop here as a copy or a
// fill and replace it by a call of memcpy or memset (frame/CMakeLists.txt):
// in the DLL those are defined by calling these, and would call themselves.
#include "frame/bytes.h"

#include <cstdint>

namespace netprep {

namespace {

// A machine word that may sit at any address and alias any object, so the
// long runs go a word at a time without a call and on every processor.
using Word = size_t;
typedef Word __attribute__((may_alias, aligned(1))) UnalignedWord;

inline Word LoadWord(const unsigned char* bytes)
{
    return *reinterpret_cast<const UnalignedWord*>(bytes);
}

inline void StoreWord(unsigned char* bytes, Word word)
{
    *reinterpret_cast<UnalignedWord*>(bytes) = word;
}

// Forward, a word at a time: safe also when `to` lies below an overlapping
// `from`, since each word is read before any byte of it is written.
void CopyForward(unsigned char* to, const unsigned char* from, size_t cb)
{
    for (; cb >= sizeof(Word); cb -= sizeof(Word), to += sizeof(Word), from += sizeof(Word))
        StoreWord(to, LoadWord(from));
    for (; cb > 0; --cb)
        *to++ = *from++;
}

// Backward, for `to` above an overlapping `from`.
void CopyBackward(unsigned char* to, const unsigned char* from, size_t cb)
{
    to += cb;
    from += cb;
    for (; cb >= sizeof(Word); cb -= sizeof(Word)) {
        to -= sizeof(Word);
        from -= sizeof(Word);
        StoreWord(to, LoadWord(from));
    }
    for (; cb > 0; --cb)
        *--to = *--from;
}

}  // namespace

void CopyBytes(void* to, const void* from, size_t cb)
{
    CopyForward(static_cast<unsigned char*>(to), static_cast<const unsigned char*>(from), cb);
}

void MoveBytes(void* to, const void* from, size_t cb)
{
    // Compared as numbers: the two need not lie in one object.
    if (reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from) >= cb)
        CopyForward(static_cast<unsigned char*>(to), static_cast<const unsigned char*>(from), cb);
    else
        CopyBackward(static_cast<unsigned char*>(to), static_cast<const unsigned char*>(from), cb);
}

void FillBytes(void* to, unsigned char value, size_t cb)
{
    auto* bytes = static_cast<unsigned char*>(to);
    const Word word = static_cast<Word>(-1) / 0xFF * value;
    for (; cb >= sizeof(Word); cb -= sizeof(Word), bytes += sizeof(Word))
        StoreWord(bytes, word);
    for (; cb > 0; --cb)
        *bytes++ = value;
}

int CompareBytes(const void* a, const void* b, size_t cb)
{
    const auto* left = static_cast<const unsigned char*>(a);
    const auto* right = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < cb; ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}

const char* FindByte(const char* bytes, unsigned char value, size_t cb)
{
    for (size_t i = 0; i < cb; ++i)
        if (static_cast<unsigned char>(bytes[i]) == value)
            return bytes + i;
    return nullptr;
}

size_t StringLength(const char* text)
{
    size_t cch = 0;
    while (text[cch] != '\0')
        ++cch;
    return cch;
}

size_t StringLengthBounded(const char* text, size_t cchMax)
{
    size_t cch = 0;
    while (cch < cchMax && text[cch] != '\0')
        ++cch;
    return cch;
}

int CompareStrings(const char* a, const char* b)
{
    const auto* left = reinterpret_cast<const unsigned char*>(a);
    const auto* right = reinterpret_cast<const unsigned char*>(b);
    for (;; ++left, ++right) {
        if (*left != *right)
            return *left < *right ? -1 : 1;
        if (*left == '\0')
            return 0;
    }
}

bool StringStartsWith(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

bool CopyString(char* to, size_t cbTo, const char* from)
{
    if (cbTo == 0)
        return false;
    size_t i = 0;
    for (; i + 1 < cbTo && from[i] != '\0'; ++i)
        to[i] = from[i];
    to[i] = '\0';
    return from[i] == '\0';
}

bool AppendString(char* to, size_t cbTo, const char* from)
{
    const size_t cchTo = StringLengthBounded(to, cbTo);
    if (cchTo == cbTo)
        return false;
    return CopyString(to + cchTo, cbTo - cchTo, from);
}

}  // namespace netprep
