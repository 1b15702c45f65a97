// Stand-in for the companion programs: a real Windows program that opens
// top-level windows of the classes and titles it is given and answers the
// way the companion programs do, so a test (or the demo) can find them and
// ask them to close across processes.
//
//   companion-standin [--ready EVENT] [--log FILE] [--reply N] [--close-delay MS]
//                     [--decline] [--ask] --window CLASS TITLE [--window CLASS TITLE ...]
//
//   --ready EVENT     sets the named event once every window exists
//   --log FILE        appends "close <n>" for each WM_CLOSE handled and
//                     "query <n>" for each running-applications query, where
//                     <n> is the window's place on the command line from 0
//   --reply N         the answer to the running-applications query (0x0800),
//                     negative values too; 0 by default
//   --close-delay MS  handles WM_CLOSE this long before recording it, so a
//                     sent request can be told from a posted one
//   --decline         records WM_CLOSE but keeps the window open
//   --ask             asks its user first, as a program with unsaved work
//                     does: a message box captioned "companion-standin"
//                     opens on WM_CLOSE and on the query, and the request is
//                     recorded and answered only once the box is dismissed
//
// A posted message 0x8001 (WM_APP + 1) makes the windows' thread sleep for
// the number of milliseconds in wParam: the program stops answering, and
// after a few seconds the system counts its windows as hung.
//
// The program ends when its last window is destroyed. It is a Unicode
// program: its arguments and titles may hold any character, whatever the
// system's ANSI code page.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

constexpr UINT kRunningAppsQuery = 0x0800;
constexpr UINT kStopAnswering = WM_APP + 1;
constexpr const wchar_t* kAskCaption = L"companion-standin";
constexpr int kMaxWindows = 16;

struct Options {
    const wchar_t* readyEvent = nullptr;
    const wchar_t* logPath = nullptr;
    LONG reply = 0;
    DWORD closeDelay = 0;
    bool decline = false;
    bool ask = false;
    int windowCount = 0;
    const wchar_t* classNames[kMaxWindows] = {};
    const wchar_t* titles[kMaxWindows] = {};
};

Options g_options;
int g_openWindows = 0;

void Record(const char* what, LONG_PTR index)
{
    if (g_options.logPath == nullptr)
        return;
    char line[64];
    const int cch = snprintf(line, sizeof line, "%s %d\n", what, static_cast<int>(index));
    HANDLE log = CreateFileW(g_options.logPath, FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(log, line, static_cast<DWORD>(cch), &written, nullptr);
    CloseHandle(log);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const LONG_PTR index = GetWindowLongPtrW(window, GWLP_USERDATA);
    switch (message) {
    case WM_CLOSE:
        if (g_options.ask)
            MessageBoxW(window, L"Save changes before closing?", kAskCaption, MB_OKCANCEL);
        Sleep(g_options.closeDelay);
        Record("close", index);
        if (!g_options.decline)
            DestroyWindow(window);
        return 0;
    case kRunningAppsQuery:
        if (g_options.ask)
            MessageBoxW(window, L"Applications are running. Tell the caller?", kAskCaption,
                        MB_OKCANCEL);
        Record("query", index);
        return static_cast<LRESULT>(g_options.reply);
    case kStopAnswering:
        Sleep(static_cast<DWORD>(wParam));
        return 0;
    case WM_DESTROY:
        if (--g_openWindows == 0)
            PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool ParseOptions(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        const wchar_t* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (wcscmp(arg, L"--ready") == 0 && hasValue) {
            g_options.readyEvent = argv[++i];
        } else if (wcscmp(arg, L"--log") == 0 && hasValue) {
            g_options.logPath = argv[++i];
        } else if (wcscmp(arg, L"--reply") == 0 && hasValue) {
            g_options.reply = static_cast<LONG>(wcstoll(argv[++i], nullptr, 0));
        } else if (wcscmp(arg, L"--close-delay") == 0 && hasValue) {
            g_options.closeDelay = static_cast<DWORD>(wcstoul(argv[++i], nullptr, 0));
        } else if (wcscmp(arg, L"--decline") == 0) {
            g_options.decline = true;
        } else if (wcscmp(arg, L"--ask") == 0) {
            g_options.ask = true;
        } else if (wcscmp(arg, L"--window") == 0 && i + 2 < argc &&
                   g_options.windowCount < kMaxWindows) {
            g_options.classNames[g_options.windowCount] = argv[++i];
            g_options.titles[g_options.windowCount] = argv[++i];
            ++g_options.windowCount;
        } else {
            return false;
        }
    }
    return g_options.windowCount > 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || !ParseOptions(argc, argv))
        return 2;

    for (int i = 0; i < g_options.windowCount; ++i) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = instance;
        wc.lpszClassName = g_options.classNames[i];
        // A class named twice on the command line is registered once.
        if (RegisterClassW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return 3;
        HWND window = CreateWindowW(g_options.classNames[i], g_options.titles[i],
                                    WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                    instance, nullptr);
        if (window == nullptr)
            return 3;
        SetWindowLongPtrW(window, GWLP_USERDATA, i);
        ++g_openWindows;
    }

    if (g_options.readyEvent != nullptr) {
        HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, g_options.readyEvent);
        if (ready != nullptr) {
            SetEvent(ready);
            CloseHandle(ready);
        }
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
