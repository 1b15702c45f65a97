/*
 * Runs the hosts line copy, scan and rewrite check over in-memory files made from strings, and
 * turns their results into the plain types the fuzz target uses. Each call builds its own
 * `native::MemoryFile` objects, so no state is shared between calls. `CopyHostsText` also checks
 * that the reported byte count and the write sizes match what landed in the output file.
 * `ScanHostsText` also checks that the source stream ends back at offset 0.
 */
#include "tests/native/fuzz/hosts_lines_adapter.h"

#include "hosts/hosts_lines.h"
#include "tests/native/fuzz/oracle.h"
#include "tests/native/memory_file.h"

namespace netprep::fuzz {

LineCopy CopyHostsText(const std::string& text, const char* firstLine, const char* name, unsigned rules)
{
    LineCopy copy;
    native::MemoryFile from{text};
    native::MemoryFile to;
    unsigned long long cbCounted = 0;
    // `copy.dropped` is filled through its pointer; `cbCounted` is kept only to compare with the
    // output's actual length below.
    const LineCopyResult result =
        CopyHostsLines(&from, &to, firstLine, name, &copy.dropped, &cbCounted, rules);
    copy.copied = result == LineCopyResult::kCopied;
    // Any result other than these two leaves both flags false.
    copy.refused = result == LineCopyResult::kUtf16Text;
    copy.written = to.bytes;
    // Starting at 1, each write must begin at a whole multiple of the block size; for example, the
    // third write must start at 2 * kHostsWriteBlockSize. Only the last write's length is left
    // unchecked.
    FUZZ_REQUIRE(cbCounted == to.bytes.size(), "the copy counts the bytes it wrote");
    // Whole write blocks, but for the last write.
    for (size_t i = 1; i < to.writeOffsets.size(); ++i)
        FUZZ_REQUIRE(to.writeOffsets[i] == i * kHostsWriteBlockSize, "every write but the last is a whole block");
    return copy;
}

Scan ScanHostsText(const std::string& text, const char* firstLine, const char* name, unsigned rules)
{
    native::MemoryFile from{text};
    const LineScanResult result = ScanHostsLines(&from, firstLine, name, rules);
    FUZZ_REQUIRE(from.offset == 0, "the scan puts the stream back where it stood");
    switch (result) {
    case LineScanResult::kChanges:
        return Scan::kChanges;
    case LineScanResult::kUnchanged:
        return Scan::kUnchanged;
    case LineScanResult::kUtf16Text:
        return Scan::kUtf16;
    // Every other scan result becomes kFailed, so the target sees four outcomes whatever the hosts
    // code adds.
    default:
        return Scan::kFailed;
    }
}

int IsRewriteOf(const std::string& older, const std::string& newer)
{
    native::MemoryFile olderFile{older};
    native::MemoryFile newerFile{newer};
    const RewriteCheck check = CheckRewriteOf(&olderFile, &newerFile);
    // A result that is neither kRewrite nor kNotARewrite maps to -1.
    return check == RewriteCheck::kRewrite ? 1 : check == RewriteCheck::kNotARewrite ? 0 : -1;
}

size_t HostsReadBlockSize() { return kHostsReadBlockSize; }

}  // namespace netprep::fuzz
