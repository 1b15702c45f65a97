/* Linked against one of netprep's import libraries (never loaded by name):
 * the program starts only when the import library named every export the
 * way the DLL exports it. Exit code 0 when the calls gave the documented
 * results, otherwise a bit per wrong result. */
#ifdef LINK_CHECK_NO_SDK
/* Built for Microsoft's ABI without its SDK or C runtime: the declarations
 * as netprep.h makes them, and the process ends through ExitProcess. */
#define NETPREP_API __cdecl
__declspec(dllimport) int NETPREP_API CheckValidHostname(const char *text);
__declspec(dllimport) int NETPREP_API RemoveHostName(const char *hostName);
__declspec(dllimport) int NETPREP_API IsControlPanelOpenW(const unsigned short *windowTitle);
typedef unsigned short WCHAR;
__declspec(dllimport) void __stdcall ExitProcess(unsigned int exitCode);
#else
#include "include/netprep.h"
#include <stdio.h>
#endif

static int Check(void)
{
    int wrong = 0;
    if (CheckValidHostname("netmeld-gw") != 1)
        wrong |= 1;
    if (CheckValidHostname("192.168.0.1") != 0)
        wrong |= 2;
    /* A name no loopback line mentions: nothing to remove. */
    if (RemoveHostName("no-such-host.link-check") != 0)
        wrong |= 4;
    /* A Unicode twin, named as the DLL names it: no such folder window. */
    if (IsControlPanelOpenW((const WCHAR *)L"no such folder \u30A6\u30A3\u30F3\u30C9\u30A6") != 0)
        wrong |= 8;
    return wrong;
}

#ifdef LINK_CHECK_NO_SDK
void __cdecl LinkCheckStart(void)
{
    ExitProcess((unsigned int)Check());
}
#else
int main(void)
{
    int wrong = Check();
    printf("link check: %s (%d)\n", wrong ? "wrong results" : "calls answered as documented", wrong);
    return wrong;
}
#endif
