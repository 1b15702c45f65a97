// Whether the package that runs the actions declares them as the fragment
// does. A tool that writes the rollback or commit action as an immediate
// one (wixl does) builds a package that never rolls back, and nothing would
// say so: the schedule actions look at their own package first.
#pragma once

#include <windows.h>
#include <msi.h>

namespace netprep {

// Reads the types of the deferred, rollback and commit actions from the
// package's CustomAction table (through the active database). False, with
// a log line per wrong row that names the fix, when one is not of its kind
// or lacks HideTarget where the account's data travels.
bool PackageActionsAsDeclared(MSIHANDLE install, const char* action);

}  // namespace netprep
