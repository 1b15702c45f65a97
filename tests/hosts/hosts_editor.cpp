// A second installer for the two-process tests: loads the netprep.dll it
// is given, as an installation script does, and edits the hosts file.
//
//   hosts-editor <tag> <edits> <log path> <start event name> <netprep.dll path>
//
// waits for the start signal and makes a series of edits on names of its
// own, writing each call and its result to a log. Names are
// "edit-<tag>-NNN"; which name each edit takes, and whether it inserts or
// removes it, follows from the tag, so a run can be repeated.
//
//   hosts-editor --until-ended <progress mapping name> <started event name> <netprep.dll path>
//                [<host name rules>]
//
// removes and inserts kEndlessEditorName by turns until it is ended, under
// the rules given (SetHostNameRules; 0 when none are), reporting in the
// shared EditorProgress; it signals the event as its first edit begins.
#include "tests/hosts/editor_progress.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Export = int(__cdecl*)(const char*);

constexpr unsigned kNamesPerEditor = 40;
constexpr DWORD kStartTimeoutMs = 60000;

// Never returns while the DLL answers; a failure to set up gives 3.
int EditUntilEnded(const char* progressName, const char* startedName, const char* dllPath, int rules)
{
    using netprep::test::EditorProgress;
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, progressName);
    auto* progress = mapping != nullptr ? static_cast<EditorProgress*>(MapViewOfFile(
                                              mapping, FILE_MAP_WRITE, 0, 0, sizeof(EditorProgress)))
                                        : nullptr;
    HANDLE started = OpenEventA(EVENT_MODIFY_STATE, FALSE, startedName);
    HMODULE dll = LoadLibraryA(dllPath);
    const auto insert =
        dll != nullptr ? reinterpret_cast<Export>(GetProcAddress(dll, "InsertHostName")) : nullptr;
    const auto remove =
        dll != nullptr ? reinterpret_cast<Export>(GetProcAddress(dll, "RemoveHostName")) : nullptr;
    const auto setRules = dll != nullptr ? reinterpret_cast<int(__cdecl*)(int)>(
                                               GetProcAddress(dll, "SetHostNameRules"))
                                         : nullptr;
    if (progress == nullptr || started == nullptr || insert == nullptr || remove == nullptr ||
        setRules == nullptr || setRules(rules) < 0)
        return 3;
    for (unsigned i = 0;; ++i) {
        InterlockedExchange(&progress->editing, 1);
        if (i == 0) {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            progress->firstEditBegan = now.QuadPart;
            SetEvent(started);
        }
        // The name is on top when the editor starts: every call answers 1.
        const int result = i % 2 == 0 ? remove(netprep::test::kEndlessEditorName)
                                      : insert(netprep::test::kEndlessEditorName);
        InterlockedExchange(&progress->editing, 0);
        if (result != 1)
            InterlockedIncrement(&progress->editsFailed);
        InterlockedIncrement(&progress->editsDone);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if ((argc == 5 || argc == 6) && strcmp(argv[1], "--until-ended") == 0)
        return EditUntilEnded(argv[2], argv[3], argv[4], argc == 6 ? atoi(argv[5]) : 0);
    if (argc != 6) {
        fprintf(stderr, "usage: hosts-editor <tag> <edits> <log path> <start event name> <netprep.dll path>\n"
                        "       hosts-editor --until-ended <progress mapping name> <started event name> "
                        "<netprep.dll path> [<host name rules>]\n");
        return 2;
    }
    const std::string tag = argv[1];
    const int edits = atoi(argv[2]);

    HMODULE dll = LoadLibraryA(argv[5]);
    if (dll == nullptr)
        return 3;
    const auto insert = reinterpret_cast<Export>(GetProcAddress(dll, "InsertHostName"));
    const auto remove = reinterpret_cast<Export>(GetProcAddress(dll, "RemoveHostName"));
    FILE* log = fopen(argv[3], "wb");
    HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
    if (insert == nullptr || remove == nullptr || log == nullptr || start == nullptr)
        return 3;
    if (WaitForSingleObject(start, kStartTimeoutMs) != WAIT_OBJECT_0)
        return 4;

    unsigned state = 2166136261u;
    for (char c : tag)
        state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    for (int i = 0; i < edits; ++i) {
        state = state * 1103515245u + 12345u;
        const unsigned r = state >> 8;
        char name[32];
        snprintf(name, sizeof name, "edit-%s-%03u", tag.c_str(), r % kNamesPerEditor);
        // Two insertions to each removal: names come and go, some are
        // inserted again while present, some removed while absent.
        const bool inserting = (r >> 12) % 3 != 0;
        const int result = inserting ? insert(name) : remove(name);
        fprintf(log, "%c %s %d\n", inserting ? 'I' : 'R', name, result);
    }
    CloseHandle(start);
    const bool logged = fclose(log) == 0;
    FreeLibrary(dll);
    return logged ? 0 : 3;
}
