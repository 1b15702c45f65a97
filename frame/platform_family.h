// The two platform families the library tells apart.
#pragma once

#include <windows.h>

namespace netprep {

// GetVersion sets bit 31 on every system of the Windows 95 family and
// clears it on the Windows NT family.
inline bool IsWindows95Family() { return (GetVersion() & 0x80000000u) != 0; }

// Whether code may use SSE2: the processor has it and the system keeps the
// XMM registers across thread switches. IsProcessorFeaturePresent is looked
// up at run time, since Windows 95 lacks it (and does not keep them);
// Windows NT 4.0 answers false for a feature it does not know.
inline bool SystemAllowsSse2()
{
    using FeatureQuery = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    const auto isPresent = kernel != nullptr ? reinterpret_cast<FeatureQuery>(
                                                   GetProcAddress(kernel, "IsProcessorFeaturePresent"))
                                             : nullptr;
    return isPresent != nullptr && isPresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
}

}  // namespace netprep
