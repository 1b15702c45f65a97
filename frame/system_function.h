// Functions the library takes from the system only where the system has
// them: looked up when they are needed, in a module the DLL imports from
// and so one that is loaded with it (or NTDLL.DLL, which every process of
// the NT family has loaded), never in a library loaded by name.
#pragma once

#include <windows.h>

namespace netprep {

// `name` in the loaded module `module` ("KERNEL32.DLL", "ADVAPI32.DLL",
// "USER32.DLL", "NTDLL.DLL") as a function of type F; null where the
// system lacks it.
template <typename F>
F FindSystemFunction(const char* module, const char* name)
{
    const HMODULE loaded = GetModuleHandleA(module);
    return loaded != nullptr ? reinterpret_cast<F>(GetProcAddress(loaded, name)) : nullptr;
}

template <typename F>
F FindKernelFunction(const char* name)
{
    return FindSystemFunction<F>("KERNEL32.DLL", name);
}

}  // namespace netprep
