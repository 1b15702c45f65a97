// A second installer for the two-process test: loads the netprep.dll it is
// given, as an installation script does, waits for the start signal
// and makes a series of hosts file edits on names of its own, writing each
// call and its result to a log:
//
//   hosts-editor <tag> <edits> <log path> <start event name> <netprep.dll path>
//
// Names are "edit-<tag>-NNN"; which name each edit takes, and whether it
// inserts or removes it, follows from the tag, so a run can be repeated.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Export = int(__cdecl*)(const char*);

constexpr unsigned kNamesPerEditor = 40;
constexpr DWORD kStartTimeoutMs = 60000;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: hosts-editor <tag> <edits> <log path> <start event name> <netprep.dll path>\n");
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
