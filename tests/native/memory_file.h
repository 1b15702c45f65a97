// The native build's files for the hosts line work (hosts/byte_file.h):
// bytes in memory, read and written where an offset stands, so that the
// sanitizer and fuzz builds run the very units the DLL runs on its Win32
// file handles.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace netprep::native {

struct MemoryFile {
    std::string bytes;
    size_t offset = 0;
    // A pipe cannot seek; the line copy must refuse one.
    bool seekable = true;
    // Where each write began, in order.
    std::vector<size_t> writeOffsets = {};
};

}  // namespace netprep::native
