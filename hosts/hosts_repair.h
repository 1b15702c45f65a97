// What an edit that ended half way through putting its rewrite in place
// leaves, and how the next edit settles it before it reads the hosts file.
//
// Only the aside file can be left in a state that loses lines: on Windows
// 95 the hosts file is renamed to it before the rewrite takes the hosts
// file's name (an earlier release's replacement on the NT family left it
// there too, when it failed half way). A temporary hosts file left behind
// is never the only copy of anything the hosts file held; the next edit
// deletes it and makes its own.
#pragma once

#include <windows.h>

namespace netprep {

// An aside file that cannot be shown to be the former hosts file is kept
// under a name GetTempFileNameA makes unique with this prefix.
constexpr const char* kKeptAsidePrefix = "hst";

// Run under the hosts file lock before every edit. `hosts` and `aside`
// (HOSTSOLD.TMP) are the two paths in one folder.
// - No aside file: nothing to do.
// - Aside file, no hosts file: the edit that moved the hosts file aside
//   never told its caller it had succeeded, so it is undone: the aside
//   file takes the hosts file's name again.
// - Both: an edit was ended after its rewrite took the hosts file's name
//   but before it deleted the former file. The aside file is deleted when
//   the hosts file is provably a rewrite of it (CheckRewriteOf: all it
//   holds beyond the hosts file is loopback lines an edit removed).
//   Otherwise someone else made a new hosts file meanwhile, and the aside
//   file, which may hold lines found nowhere else, is kept under a unique
//   name ("hstXXXX.tmp") beside it, with normal attributes, and the
//   support log names it.
// ERROR_SUCCESS once settled; otherwise the reason it could not be (a file
// that cannot be read or renamed), and the edit must then leave the hosts
// file alone.
DWORD RepairInterruptedReplace(const char* hosts, const char* aside);

}  // namespace netprep
