// The one place where the hosts line fuzz target calls the hosts code: a
// change to the line copy's interface is an edit here alone.
#pragma once

#include <cstddef>
#include <string>

namespace netprep::fuzz {

struct LineCopy {
    bool copied = false;   // the copy ran to its end
    bool refused = false;  // the copy refused UTF-16 text
    bool dropped = false;  // a loopback line that mentions the name was left out
    std::string written;   // the bytes the copy wrote
};

// Copies the hosts file `text` (a seekable stream at its start), `firstLine`
// (null: none) written first, leaving out the loopback lines that mention
// `name`.
LineCopy CopyHostsText(const std::string& text, const char* firstLine, const char* name, unsigned rules);

enum class Scan { kChanges, kUnchanged, kUtf16, kFailed };

// Whether the copy with the same arguments would change `text`, as the
// scan before it judges. The scan must leave the stream where it found it.
Scan ScanHostsText(const std::string& text, const char* firstLine, const char* name, unsigned rules);

// Whether `newer` is what one edit of `older` writes, as the hosts code
// judges it: 1 yes, 0 no, -1 cannot tell.
int IsRewriteOf(const std::string& older, const std::string& newer);

// How many bytes the line copy reads at a time.
size_t HostsReadBlockSize();

}  // namespace netprep::fuzz
