// Stands in for the person at the screen: waits for a message box whose text
// is the one given, in any program, writes down what it showed and presses
// OK, as someone would.
//
//   box-answerer <log path> <milliseconds> <text>
//
// The log gets three lines: text=, caption= and owner=, the class name of
// the box's owner window or "none". Exit codes: 0 answered, 1 no such box
// came within the time, 2 wrong arguments, 3 the log could not be written,
// 4 the box did not close when answered.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Search {
    const char* text;
    HWND box = nullptr;
    HWND window = nullptr;  // the one being looked into
};

BOOL CALLBACK VisitControl(HWND control, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    char className[16] = {};
    char text[1024] = {};
    GetClassNameA(control, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0 && GetWindowTextA(control, text, sizeof text) > 0 &&
        std::strcmp(text, search->text) == 0) {
        search->box = search->window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK VisitWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (std::strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    search->window = window;
    EnumChildWindows(window, VisitControl, parameter);
    return search->box == nullptr;
}

std::string TextOf(HWND window)
{
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const DWORD waitMs = std::strtoul(argv[2], nullptr, 10);
    const DWORD start = GetTickCount();
    Search search{argv[3]};
    while (true) {
        EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
        if (search.box != nullptr)
            break;
        if (GetTickCount() - start > waitMs)
            return 1;
        Sleep(50);
    }

    const HWND owner = GetWindow(search.box, GW_OWNER);
    char ownerClass[64] = "none";
    if (owner != nullptr)
        GetClassNameA(owner, ownerClass, sizeof ownerClass);
    const std::string lines = std::string("text=") + argv[3] + "\r\ncaption=" +
                              TextOf(search.box) + "\r\nowner=" + ownerClass + "\r\n";
    HANDLE log = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool logged = log != INVALID_HANDLE_VALUE &&
                        WriteFile(log, lines.data(), static_cast<DWORD>(lines.size()), &written,
                                  nullptr) &&
                        written == lines.size();
    if (log != INVALID_HANDLE_VALUE)
        CloseHandle(log);

    // OK, as the button would send it; then the box must go.
    PostMessageA(search.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int i = 0; i < 100 && IsWindow(search.box); ++i)
        Sleep(50);
    if (!logged)
        return 3;
    return IsWindow(search.box) ? 4 : 0;
}
