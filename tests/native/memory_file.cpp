#include "tests/native/memory_file.h"

#include "hosts/byte_file.h"

#include <cstdlib>

namespace netprep {

namespace {

native::MemoryFile& AsMemoryFile(ByteFile file) { return *static_cast<native::MemoryFile*>(file); }

}  // namespace

bool ReadBytes(ByteFile file, char* to, size_t cb, size_t* cbRead)
{
    native::MemoryFile& memory = AsMemoryFile(file);
    const size_t left = memory.offset < memory.bytes.size() ? memory.bytes.size() - memory.offset : 0;
    *cbRead = cb < left ? cb : left;
    memory.bytes.copy(to, *cbRead, memory.offset);
    memory.offset += *cbRead;
    return true;
}

bool WriteBytes(ByteFile file, const char* from, size_t cb)
{
    native::MemoryFile& memory = AsMemoryFile(file);
    if (memory.bytes.size() < memory.offset + cb)
        memory.bytes.resize(memory.offset + cb);
    memory.bytes.replace(memory.offset, cb, from, cb);
    memory.offset += cb;
    return true;
}

bool TellBytes(ByteFile file, unsigned long long* offset)
{
    const native::MemoryFile& memory = AsMemoryFile(file);
    *offset = memory.offset;
    return memory.seekable;
}

bool SeekBytes(ByteFile file, unsigned long long offset)
{
    native::MemoryFile& memory = AsMemoryFile(file);
    if (!memory.seekable)
        return false;
    memory.offset = static_cast<size_t>(offset);
    return true;
}

char* AllocateBlock(size_t cb) { return static_cast<char*>(std::malloc(cb)); }

void FreeBlock(char* block) { std::free(block); }

}  // namespace netprep
