// Catching a module's calls to the system: its import table is where a
// loaded netprep.dll (or the test program) finds each system function, so a
// test puts its own function there instead. No test framework here: the
// benchmark uses it too.
#pragma once

#include <windows.h>

namespace netprep::test {

// Replaces the import `function` of `dll` in `module` (null: the program
// itself) by `replacement` and returns the former target, or null when the
// module does not import it.
void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement);

}  // namespace netprep::test
