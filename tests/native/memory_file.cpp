/*
 * Implements the ByteFile calls over `native::MemoryFile`. A ByteFile handle is a pointer to a
 * MemoryFile. Reads and writes act at its offset and advance it, tell and seek answer kCannotSeek
 * when `seekable` is false, and heap blocks come from malloc.
 */
#include "tests/native/memory_file.h"

#include "frame/heap_block.h"
#include "hosts/byte_file.h"

#include <cstdlib>

namespace netprep {

namespace {

native::MemoryFile& AsMemoryFile(ByteFile file) { return *static_cast<native::MemoryFile*>(file); }

}  // namespace

// What the native files answer when they cannot seek: any code but 0.
constexpr ByteFileError kCannotSeek = 29;

ByteFileError ReadBytes(ByteFile file, char* to, size_t cb, size_t* cbRead)
{
    native::MemoryFile& memory = AsMemoryFile(file);
    // An offset at or past the end leaves 0 bytes to read and is not an error. For example, with
    // 10 bytes at offset 12, `cbRead` is 0 and the call returns kByteFileOk.
    const size_t left = memory.offset < memory.bytes.size() ? memory.bytes.size() - memory.offset : 0;
    *cbRead = cb < left ? cb : left;
    memory.bytes.copy(to, *cbRead, memory.offset);
    memory.offset += *cbRead;
    return kByteFileOk;
}

ByteFileError WriteBytes(ByteFile file, const char* from, size_t cb)
{
    native::MemoryFile& memory = AsMemoryFile(file);
    // The offset is recorded before the write moves it, so the copy's block sizes can be checked
    // afterwards.
    memory.writeOffsets.push_back(memory.offset);
    // A write past the end grows the string, and any gap is filled with zero bytes.
    if (memory.bytes.size() < memory.offset + cb)
        memory.bytes.resize(memory.offset + cb);
    memory.bytes.replace(memory.offset, cb, from, cb);
    memory.offset += cb;
    return kByteFileOk;
}

ByteFileError TellBytes(ByteFile file, unsigned long long* offset)
{
    const native::MemoryFile& memory = AsMemoryFile(file);
    *offset = memory.offset;
    // The offset is set even when the file cannot seek, so callers must check the code.
    return memory.seekable ? kByteFileOk : kCannotSeek;
}

ByteFileError SeekBytes(ByteFile file, unsigned long long offset)
{
    native::MemoryFile& memory = AsMemoryFile(file);
    if (!memory.seekable)
        return kCannotSeek;
    // A seek beyond the end is allowed; the next read there returns 0 bytes.
    memory.offset = static_cast<size_t>(offset);
    return kByteFileOk;
}

void* AllocateBlock(size_t cb) { return std::malloc(cb); }

void FreeBlock(void* block) { std::free(block); }

}  // namespace netprep
