// Where TCP/IP is bound, read from the registry the way each platform family
// records it.
#pragma once

#include "probes/binding_counts.h"

#include <windows.h>

namespace netprep {

// Windows 95: the TCP/IP instances under "Enum\Network\MSTCP" are the bound
// count; each adapter under "Enum\Root\Net" described as "Dial-Up Adapter"
// with a binding whose name starts "MSTCP" adds 1 to the dial-up count.
// `code`, when not null, receives the registry's code when the TCP/IP
// instances cannot be opened (no TCP/IP), else ERROR_SUCCESS.
BindingCounts CountBindingsWindows95(DWORD* code = nullptr);

// Windows NT: the "Bind" list of the TCP/IP "Linkage" key under
// SYSTEM\CurrentControlSet\Services, counted by CountBindList. A missing key
// or value, or a list of more than 254 bytes, counts nothing; `code`, when
// not null, then receives the registry's code (ERROR_MORE_DATA for the long
// list), else ERROR_SUCCESS.
BindingCounts CountBindingsWindowsNT(DWORD* code = nullptr);

}  // namespace netprep
