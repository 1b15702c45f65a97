// Blocks of memory the library works in: from the process heap in the DLL
// (frame/heap_block_win32.cpp), from the C runtime in the native sanitizer
// and fuzz build (tests/native/memory_file.cpp). No Windows headers, so
// the line work that takes its blocks here builds natively too, and no C
// runtime in the DLL.
#pragma once

#include <cstddef>

namespace netprep {

// A block of `cb` bytes, or null.
void* AllocateBlock(size_t cb);

// Gives a block back; null is allowed. Freeing is clean-up: it never
// changes the thread's last-error code, so the reason a call failed stays.
void FreeBlock(void* block);

// Owns a block of `count` items of T, or none.
template <typename T>
class UniqueBlockOf {
public:
    UniqueBlockOf() = default;
    explicit UniqueBlockOf(size_t count) { Allocate(count); }
    ~UniqueBlockOf() { FreeBlock(items_); }
    UniqueBlockOf(const UniqueBlockOf&) = delete;
    UniqueBlockOf& operator=(const UniqueBlockOf&) = delete;

    // Gives back the block held and takes one of `count` items; false when
    // there is no memory for it (or its size would overflow).
    bool Allocate(size_t count)
    {
        reset();
        if (count <= static_cast<size_t>(-1) / sizeof(T))
            items_ = static_cast<T*>(AllocateBlock(count * sizeof(T)));
        return items_ != nullptr;
    }
    void reset()
    {
        FreeBlock(items_);
        items_ = nullptr;
    }

    T* get() const { return items_; }
    explicit operator bool() const { return items_ != nullptr; }

private:
    T* items_ = nullptr;
};

// A block of bytes.
using UniqueBlock = UniqueBlockOf<char>;

}  // namespace netprep
