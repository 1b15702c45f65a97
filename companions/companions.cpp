// The companion programs' windows and Explorer folder windows: found by
// class and title, asked to close, or asked whether applications run
// through the client program. Only the first matching window is addressed.
#include "companions/companion_waits.h"
#include "frame/export_call.h"
#include "frame/platform_family.h"
#include "frame/wide_text.h"
#include "include/netprep.h"

namespace netprep {

namespace {

// The companion programs' application framework gives every main frame
// window this class; their titles tell them apart.
constexpr const char* kFrameClass = "AfxFrameOrView42s";
constexpr const char* kServerTitle = "The Nms Application";
constexpr const char* kClientTitle = "Internet Netmeld Client32";
constexpr const char* kTaskbarTitle = "The Nms Taskbar";
constexpr const char* kMailGatewayClass = "QuillmerePostmeldWndClass";
constexpr const char* kSwitchClass = "NMCtlWndClass";
constexpr const char* kFolderClass = "CabinetWClass";
constexpr const wchar_t* kFolderClassW = L"CabinetWClass";

// Answered by the client program's main window with whether applications
// are running through it.
constexpr UINT kRunningAppsQuery = WM_USER + 0x0400;

// Left by the exports that act on a window when none matches. A probe's
// "not there" is an answer, not a failure, and leaves ERROR_SUCCESS.
constexpr DWORD kNoSuchWindow = ERROR_INVALID_WINDOW_HANDLE;
// Left when the window did not handle a sent request: it was hung, or in
// unattended mode it did not answer within the bound.
constexpr DWORD kNoReply = ERROR_TIMEOUT;

// The attended wait: the longest that every system reads as a wait. A
// system that took INFINITE as a signed number of milliseconds would not
// wait at all.
constexpr UINT kNoBoundMs = 0x7FFFFFFF;

DWORD g_unattendedReplyBoundMs = kUnattendedReplyBoundMs;

bool WindowExists(const char* className, const char* title)
{
    return FindWindowA(className, title) != nullptr;
}

// Sends `message` to `window` and waits for its reply, so that the script
// goes on only after the program has closed or asked its user. A window
// that has stopped taking its messages would never reply: one the system
// counts as hung is not waited on (SMTO_ABORTIFHUNG), and in unattended
// mode the wait has a bound. Returns ERROR_SUCCESS with the reply in
// *reply, kNoReply, or kNoSuchWindow when the window went away before it
// could be asked. The log says why there was no reply.
DWORD SendAndWait(ExportCall& call, HWND window, UINT message, LRESULT* reply)
{
    *reply = 0;
    const bool bounded = IsUnattended();
    const UINT timeoutMs = bounded ? UnattendedReplyBoundMs() : kNoBoundMs;
    DWORD_PTR result = 0;
    const DWORD begin = GetTickCount();
    if (SendMessageTimeoutA(window, message, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &result) != 0) {
        *reply = static_cast<LRESULT>(result);
        return ERROR_SUCCESS;
    }
    // Which code a failed send leaves is not the same on every system;
    // whether the window is still there tells the two failures apart.
    if (!IsWindow(window))
        return kNoSuchWindow;
    const DWORD waitedMs = GetTickCount() - begin;
    if (bounded && waitedMs >= timeoutMs)
        call.Note("no reply within %lu ms, unattended", static_cast<unsigned long>(timeoutMs));
    else
        call.Note("no reply: the window is not answering (hung), after %lu ms",
                  static_cast<unsigned long>(waitedMs));
    return kNoReply;
}

// Asks the first window of this class and title to close, as SendAndWait
// sends. kNoSuchWindow when none matches.
DWORD SendClose(ExportCall& call, const char* className, const char* title)
{
    HWND window = FindWindowA(className, title);
    if (window == nullptr)
        return kNoSuchWindow;
    LRESULT ignored = 0;
    return SendAndWait(call, window, WM_CLOSE, &ignored);
}

// 1 when the window was asked and handled it; otherwise 0 and why not.
int AnswerClose(ExportCall& call, DWORD code)
{
    return code == ERROR_SUCCESS ? call.Succeed(1) : call.Return(0, code);
}

// The first Explorer folder window with this title (any folder window for
// a null title) into *window, null when there is none. Returns
// ERROR_SUCCESS, or for a Unicode title on Windows 95 that the ANSI code
// page cannot spell, kNoAnsiSpelling: no window there can bear it.
DWORD FindFolderWindow(const char* title, HWND* window)
{
    *window = FindWindowA(kFolderClass, title);
    return ERROR_SUCCESS;
}

DWORD FindFolderWindow(const wchar_t* title, HWND* window)
{
    *window = nullptr;
    if (IsWindows95Family()) {
        AnsiText ansiTitle;
        const DWORD code = ansiTitle.Convert(title);
        return code == ERROR_SUCCESS ? FindFolderWindow(ansiTitle.get(), window) : code;
    }
    *window = WideFindWindow(kFolderClassW, title);
    return ERROR_SUCCESS;
}

// Both forms of IsControlPanelOpen.
template <typename Char>
int AnswerWhetherFolderOpen(ExportCall& call, const Char* windowTitle)
{
    HWND window = nullptr;
    const DWORD code = FindFolderWindow(windowTitle, &window);
    if (code != ERROR_SUCCESS)
        return call.Return(0, code);
    return call.Succeed(window != nullptr ? 1 : 0);
}

// Both forms of CloseControlPanel: sent, as SendClose does.
template <typename Char>
int CloseFolderWindow(ExportCall& call, const Char* windowTitle)
{
    HWND window = nullptr;
    const DWORD code = FindFolderWindow(windowTitle, &window);
    if (code != ERROR_SUCCESS)
        return call.Return(0, code);
    if (window == nullptr)
        return call.Return(0, kNoSuchWindow);
    LRESULT ignored = 0;
    return AnswerClose(call, SendAndWait(call, window, WM_CLOSE, &ignored));
}

}  // namespace

void SetUnattendedReplyBoundMs(DWORD boundMs) { g_unattendedReplyBoundMs = boundMs; }

DWORD UnattendedReplyBoundMs() { return g_unattendedReplyBoundMs; }

}  // namespace netprep

using namespace netprep;

// 1: the mail gateway's window is there; 0: it is not.
int NETPREP_API IsRunningIPM95(void)
{
    ExportCall call("IsRunningIPM95");
    return call.Succeed(WindowExists(kMailGatewayClass, nullptr) ? 1 : 0);
}

// Posts the mail gateway's close request and returns at once, so the
// gateway may still be running when this returns. 1: its window was found;
// 0: it was not.
int NETPREP_API StopIPM95(void)
{
    ExportCall call("StopIPM95");
    HWND window = FindWindowA(kMailGatewayClass, nullptr);
    if (window == nullptr)
        return call.Return(0, kNoSuchWindow);
    PostMessageA(window, WM_CLOSE, 0, 0);
    return call.Succeed(1);
}

// 1: the server application's main window is there; 0: it is not.
int NETPREP_API IsRunningINM95(void)
{
    ExportCall call("IsRunningINM95");
    return call.Succeed(WindowExists(kFrameClass, kServerTitle) ? 1 : 0);
}

// 1: the server application's window was found and has handled the close
// request (whether or not it closed); 0: it was not found
// (ERROR_INVALID_WINDOW_HANDLE), or it did not handle the request
// (ERROR_TIMEOUT: hung, or unattended and no reply within the bound).
int NETPREP_API StopINM95(void)
{
    ExportCall call("StopINM95");
    return AnswerClose(call, SendClose(call, kFrameClass, kServerTitle));
}

// As StopINM95, for the switch window.
int NETPREP_API StopINMSwitch(void)
{
    ExportCall call("StopINMSwitch");
    return AnswerClose(call, SendClose(call, kSwitchClass, nullptr));
}

// The client program's reply to the running-applications query, unchanged;
// 0 when its window is not there (ERROR_INVALID_WINDOW_HANDLE) or did not
// reply (ERROR_TIMEOUT), each told from a reply of 0 by its code.
int NETPREP_API IsINMClientRunningApps(void)
{
    ExportCall call("IsINMClientRunningApps");
    HWND window = FindWindowA(kFrameClass, kClientTitle);
    if (window == nullptr)
        return call.Return(0, kNoSuchWindow);
    LRESULT reply = 0;
    const DWORD code = SendAndWait(call, window, kRunningAppsQuery, &reply);
    if (code != ERROR_SUCCESS)
        return call.Return(0, code);
    // The reply is a 32-bit integer whatever the width of LRESULT.
    return call.Succeed(static_cast<int>(reply));
}

// As StopINM95, for the client program's window.
int NETPREP_API StopINMClient95(void)
{
    ExportCall call("StopINMClient95");
    return AnswerClose(call, SendClose(call, kFrameClass, kClientTitle));
}

// 1: an Explorer folder window with this title is there (any folder window
// when the title is null); 0: none is.
int NETPREP_API IsControlPanelOpen(const char* windowTitle)
{
    ExportCall call("IsControlPanelOpen", windowTitle);
    return AnswerWhetherFolderOpen(call, windowTitle);
}

// As IsControlPanelOpen, with a Unicode title. On Windows 95 a title that
// the ANSI code page cannot spell gives 0 and ERROR_NO_UNICODE_TRANSLATION.
int NETPREP_API IsControlPanelOpenW(const wchar_t* windowTitle)
{
    ExportCall call("IsControlPanelOpenW", windowTitle);
    return AnswerWhetherFolderOpen(call, windowTitle);
}

// As StopINM95, for the first Explorer folder window with this title (any
// folder window when the title is null).
int NETPREP_API CloseControlPanel(const char* windowTitle)
{
    ExportCall call("CloseControlPanel", windowTitle);
    return CloseFolderWindow(call, windowTitle);
}

// As CloseControlPanel, with a Unicode title. On Windows 95 a title that
// the ANSI code page cannot spell gives 0 and ERROR_NO_UNICODE_TRANSLATION.
int NETPREP_API CloseControlPanelW(const wchar_t* windowTitle)
{
    ExportCall call("CloseControlPanelW", windowTitle);
    return CloseFolderWindow(call, windowTitle);
}

// Asks the taskbar icon window to close when it is there. Always 1; the
// code tells what happened: ERROR_SUCCESS asked, ERROR_INVALID_WINDOW_HANDLE
// not there, ERROR_TIMEOUT no reply (as StopINM95).
int NETPREP_API CloseToolTrayIcon(void)
{
    ExportCall call("CloseToolTrayIcon");
    return call.Return(1, SendClose(call, kFrameClass, kTaskbarTitle));
}
