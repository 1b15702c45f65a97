// The line work of the hosts file editors: which lines are loopback lines
// that mention a name, and the pass that copies a hosts file's lines from
// one file to another without them. No Windows headers: the files are
// reached through hosts/byte_file.h, so it also builds natively for
// sanitizers and fuzzers.
#pragma once

#include "hosts/byte_file.h"

#include <cstddef>

namespace netprep {

// The inserted line is formatted into a buffer of this size, and a name
// looked for must fit one.
constexpr int kLineBufferSize = 512;
// The longest name looked for.
constexpr size_t kMaxHostNameLength = kLineBufferSize - 1;
// What one read from the hosts file brings in. A line longer than this is
// judged by reading it ahead and coming back to its start.
constexpr size_t kHostsReadBlockSize = 65536;
// What one write to the rewritten file moves: each but the last is a whole
// block.
constexpr size_t kHostsWriteBlockSize = 65536;

// The address that marks a loopback line. Only its nine characters are
// compared, so "127.0.0.10" is a loopback line too.
constexpr const char* kLoopbackAddress = "127.0.0.1";
// The IPv6 loopback address, as the first field of a line: "::1" followed
// by white space, '#' or the line's end. Only with kIpv6Loopback.
constexpr const char* kIpv6LoopbackAddress = "::1";

// The rules an edit may add to the default ones, as bits.
// - kWholeNames: a loopback line mentions the name only when the name
//   stands in it as whole host-name fields, letters in either case. The
//   fields are the runs of text between white space after the address
//   field, up to the first '#', which ends a field and begins the comment;
//   the address field itself (the first) never counts. A name of one word
//   must equal one field; a name of several words (runs of text between
//   its white space, as in "gw gw.lan") must equal as many consecutive
//   fields, whatever white space stands between them. So
//   "127.0.0.1 server2", "127.0.0.1 gw # server" and "127.0.0.1server" do
//   not mention "server". A name holding '#' is never found.
// - kIpv6Loopback: a line whose first field is kIpv6LoopbackAddress is a
//   loopback line too. Without it such a line is like any other.
constexpr unsigned kWholeNames = 0x1;
constexpr unsigned kIpv6Loopback = 0x2;
constexpr unsigned kAllHostNameRules = kWholeNames | kIpv6Loopback;

// The rules as the support log and the Windows Installer property spell
// them: "none", "whole", "ipv6" or "whole,ipv6".
const char* HostNameRulesText(unsigned rules);

// 1 when the line, after its leading white space, begins with `prefix`
// (ASCII letters compared without regard to case); 0 otherwise, and for an
// empty line or one of white space only. `length` is the line's byte count.
int LineBeginsWith(const char* line, int length, const char* prefix);

// 1 when `text` occurs anywhere in the line from its first non-white-space
// character on (ASCII letters compared without regard to case); 0 otherwise.
int LineContains(const char* line, int length, const char* text);

enum class LineCopyResult {
    kCopied,
    kReadFailed,
    kWriteFailed,
    kSourceCannotSeek,  // refused before anything was written
    kOutOfMemory,       // refused before anything was written
    kUtf16Text,         // refused before anything was written
};

// Writes `firstLine` (when not null) and then the lines of `from` (none when
// it is null) to `to`. Both are read and written as bytes and the text
// rules are applied here: CR LF reads as LF and the byte 0x1A ends the text; every LF
// is written as CR LF. Every other byte, zero bytes included, is copied
// unchanged. A 0x1A and every byte after it are not judged as lines but
// copied as they are, after the lines before the mark.
//
// A UTF-8 mark (EF BB BF) that `from` begins with is written first, before
// `firstLine`, and the text of its first line starts after it. A file that
// begins with a UTF-16 mark (FF FE or FE FF) is refused (kUtf16Text): its
// line feeds are two bytes, which these rules would split.
//
// When `name` is not null, every loopback line that mentions it is left out
// whole, however long, and *dropped is set when one was: a line whose first
// character that is not white space begins "127.0.0.1", wherever in the line
// that is, and that holds the name from there on (LineBeginsWith and
// LineContains applied to the whole line). `rules` adds to those
// (kWholeNames, kIpv6Loopback). A name longer than kMaxHostNameLength is
// never found.
//
// `from` is read from where it stands when the call begins. It must be able
// to seek, since a line longer than kHostsReadBlockSize is read ahead and
// then again: a file that cannot (a pipe) is refused before anything is
// written. A read error is reported as such, never taken for the end of the
// file. *cbWritten receives the number of bytes handed to `to`.
// *error, when not null, receives why a read, write or seek failed (the
// byte layer's code), and kByteFileOk otherwise.
LineCopyResult CopyHostsLines(ByteFile from, ByteFile to, const char* firstLine, const char* name,
                              bool* dropped, unsigned long long* cbWritten, unsigned rules = 0,
                              ByteFileError* error = nullptr);

enum class LineScanResult {
    kChanges,    // the edit changes the file
    kUnchanged,  // the edit would leave the file as it is
    kUtf16Text,
    kReadFailed,
    kSourceCannotSeek,
    kOutOfMemory,
};

// Whether CopyHostsLines with the same `firstLine`, `name` and `rules` would change
// `from`, read without writing anything; it stops at the first line that
// settles it, which for a real edit is usually near the top.
// - Without `firstLine` (a removal): kChanges when a loopback line that
//   mentions the name would be left out. Line ends do not count: a removal
//   that leaves out nothing leaves bare line feeds as they are.
// - With `firstLine` (an insertion): kUnchanged only when the copy would
//   write the very bytes `from` holds: the file begins (after a UTF-8 mark)
//   with `firstLine` as written, which is left out as a loopback line that
//   mentions the name and written again, and every later line is kept and
//   already ends in CR LF. A `firstLine` that does not end in a line feed
//   always gives kChanges.
// `from` is read from where it stands and is put back there. UTF-16 text
// is refused as CopyHostsLines refuses it.
// *error as for CopyHostsLines.
LineScanResult ScanHostsLines(ByteFile from, const char* firstLine, const char* name,
                              unsigned rules = 0, ByteFileError* error = nullptr);

enum class RewriteCheck {
    kRewrite,
    kNotARewrite,
    kCannotTell,  // a read failed, or there was no memory for the blocks
};

// Whether `newer` holds what one edit of `older` writes (CopyHostsLines):
// the UTF-8 mark when `older` begins with one, then nothing, a loopback
// line, or the two lines an insertion with kIpv6Loopback writes
// ("127.0.0.1<TAB>name" and "::1<TAB>name"), then the lines of `older` in
// their order, each written with CR LF, less some of its loopback lines,
// and after them, when the text of `older` ended at a 0x1A, the 0x1A and
// every byte after it. Then all that `older` holds beyond `newer` is
// loopback lines, which an edit may drop. Lines of both kinds
// (kIpv6Loopback) count as loopback lines there, since the edit may have
// run under any rules.
// Both files are read as bytes from their start. A line longer than
// kHostsReadBlockSize is not compared, and an `older` that begins with a
// UTF-16 mark is never edited: both give kNotARewrite.
// *error, when not null, says why it could not tell (kCannotTell).
RewriteCheck CheckRewriteOf(ByteFile older, ByteFile newer, ByteFileError* error = nullptr);

}  // namespace netprep
