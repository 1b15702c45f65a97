// The functions that the compiler calls by itself, whatever the source
// says: a structure copied or an array zeroed becomes a call of memcpy or
// memset. The DLLs link no C runtime, so they define these four here, on
// the library's own helpers. Only the DLLs link this file; the test
// programs and tools take the C runtime's.
//
// Compiled without the compiler's knowledge of these names
// (frame/CMakeLists.txt), so that nothing here is taken for a call of
// itself.
#include "frame/bytes.h"

extern "C" {

void* memcpy(void* to, const void* from, size_t cb)
{
    netprep::CopyBytes(to, from, cb);
    return to;
}

void* memmove(void* to, const void* from, size_t cb)
{
    netprep::MoveBytes(to, from, cb);
    return to;
}

void* memset(void* to, int value, size_t cb)
{
    netprep::FillBytes(to, static_cast<unsigned char>(value), cb);
    return to;
}

int memcmp(const void* a, const void* b, size_t cb) { return netprep::CompareBytes(a, b, cb); }

}  // extern "C"
