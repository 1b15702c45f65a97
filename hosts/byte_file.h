// What the hosts text is read from and written to, at the level of bytes:
// the seam between the line work (text_stream, hosts_lines), which builds
// without Windows headers, and the files themselves. The DLL passes Win32
// file handles and uses byte_file_win32.cpp; the native sanitizer and fuzz
// build links an implementation over memory of its own. The blocks the
// line work reads and writes through come from here too, so that it needs
// no C runtime for them.
#pragma once

#include <cstddef>

namespace netprep {

// A file opened by the caller: a HANDLE in the DLL (a file, a pipe). Null
// is never passed where a file is expected.
using ByteFile = void*;

// Reads up to `cb` bytes from where the file stands. *cbRead is less than
// `cb` only at the file's end. False on a read error, which is never taken
// for the end.
bool ReadBytes(ByteFile file, char* to, size_t cb, size_t* cbRead);

// Writes all `cb` bytes, or fails: a write that takes fewer (a full disk)
// is a failure, with the system's reason in the last-error code.
bool WriteBytes(ByteFile file, const char* from, size_t cb);

// Where the file stands, from its start. False when it cannot seek (a
// pipe, a console): reading ahead and coming back is impossible there.
bool TellBytes(ByteFile file, unsigned long long* offset);

// Moves to `offset` from the file's start. False when it cannot.
bool SeekBytes(ByteFile file, unsigned long long offset);

// A block of `cb` bytes, or null; given back with FreeBlock (null is
// allowed there).
char* AllocateBlock(size_t cb);
void FreeBlock(char* block);

// Owns a block from AllocateBlock.
class UniqueBlock {
public:
    explicit UniqueBlock(size_t cb) : bytes_(AllocateBlock(cb)) {}
    ~UniqueBlock() { FreeBlock(bytes_); }
    UniqueBlock(const UniqueBlock&) = delete;
    UniqueBlock& operator=(const UniqueBlock&) = delete;

    char* get() const { return bytes_; }

private:
    char* bytes_;
};

}  // namespace netprep
