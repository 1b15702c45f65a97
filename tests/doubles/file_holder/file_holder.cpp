// Stands in for a virus scanner or a file monitor: holds a file for a while
// so that no one else can use it.
//
//   file-holder open|lock|read <path> <milliseconds> <ready event name>
//
// "open" opens the file with no sharing, so every other open fails with
// ERROR_SHARING_VIOLATION; "lock" opens it shared and locks all its bytes, so
// reads and writes fail with ERROR_LOCK_VIOLATION; "read" opens it to read
// with read and write sharing and no delete sharing, as a virus scanner or
// a C runtime's fopen does, so that Windows refuses to replace or rename it
// (ERROR_UNABLE_TO_REMOVE_REPLACED, ERROR_ACCESS_DENIED). It signals the event once
// it holds the file, keeps it for the time given and ends with 0.
// Exit codes: 2 wrong arguments, 3 the file could not be opened or locked,
// 4 the event could not be opened.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const bool lock = std::strcmp(argv[1], "lock") == 0;
    const bool read = std::strcmp(argv[1], "read") == 0;
    if (!lock && !read && std::strcmp(argv[1], "open") != 0)
        return 2;
    const DWORD holdMs = std::strtoul(argv[3], nullptr, 10);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[4]);
    if (ready == nullptr)
        return 4;
    const DWORD share = lock   ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                        : read ? FILE_SHARE_READ | FILE_SHARE_WRITE
                               : 0;
    const DWORD access = read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE file = CreateFileA(argv[2], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    if (lock && !LockFile(file, 0, 0, MAXDWORD, MAXDWORD)) {
        CloseHandle(file);
        return 3;
    }
    SetEvent(ready);
    Sleep(holdMs);
    if (lock)
        UnlockFile(file, 0, 0, MAXDWORD, MAXDWORD);
    CloseHandle(file);
    CloseHandle(ready);
    return 0;
}
