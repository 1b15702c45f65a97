// Entry function of netprep.dll. Linked without a runtime, the DLL has it as
// its entry point, called by the system loader with nothing before it.
// There is nothing to start: the library has no static constructors, and
// its state is plain variables that start as zero.
#include "frame/frame.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH)
        netprep::StoreModuleHandle(instance);
    // Loading never fails on the library's account.
    return TRUE;
}
