// What the hosts text is read from and written to, at the level of bytes:
// the seam between the line work (text_stream, hosts_lines), which builds
// without Windows headers, and the files themselves. The DLL passes Win32
// file handles and uses byte_file_win32.cpp; the native sanitizer and fuzz
// build links an implementation over memory of its own.
#pragma once

#include <cstddef>

namespace netprep {

// A file opened by the caller: a HANDLE in the DLL (a file, a pipe). Null
// is never passed where a file is expected.
using ByteFile = void*;

// Why a call below failed, as a value: kByteFileOk when it did not, and
// otherwise the system's error code in the DLL (never 0).
using ByteFileError = unsigned long;
constexpr ByteFileError kByteFileOk = 0;
// A seek before the file's start (the system's ERROR_NEGATIVE_SEEK).
constexpr ByteFileError kByteFileNegativeSeek = 131;
// No memory for the blocks a pass reads through (ERROR_NOT_ENOUGH_MEMORY).
constexpr ByteFileError kByteFileNoMemory = 8;

// Reads up to `cb` bytes from where the file stands. *cbRead is less than
// `cb` only at the file's end. A read error is never taken for the end.
ByteFileError ReadBytes(ByteFile file, char* to, size_t cb, size_t* cbRead);

// Writes all `cb` bytes, or fails: a write that takes fewer (a full disk)
// is a failure.
ByteFileError WriteBytes(ByteFile file, const char* from, size_t cb);

// Where the file stands, from its start. Fails when it cannot seek (a
// pipe, a console): reading ahead and coming back is impossible there.
ByteFileError TellBytes(ByteFile file, unsigned long long* offset);

// Moves to `offset` from the file's start.
ByteFileError SeekBytes(ByteFile file, unsigned long long offset);

}  // namespace netprep
