// Stands in for a program that keeps adding lines to the hosts file while
// an installer edits it (a blocklist updater, a plain C program's
// fopen(..., "a")): it opens the file anew for each line, creating it when
// it is missing, appends one line and closes it.
//
//   hosts-appender <path> <pause ms> <stop event name> <record path>
//
// Line n reads "10.77.<n / 250>.<n % 250> appended-<n>". Each line whose
// write took every byte is named in the record file ("<n>" and a line
// feed) once the program stops; a line whose open or write failed was not
// written, as the program would be told. It goes on until the event is
// set, then ends with 0. Exit codes: 2 wrong arguments, 4 the event could
// not be opened, 5 the record could not be written.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const char* path = argv[1];
    const DWORD pauseMs = std::strtoul(argv[2], nullptr, 10);
    HANDLE stop = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
    if (stop == nullptr)
        return 4;
    std::string record;
    for (unsigned n = 0; WaitForSingleObject(stop, pauseMs) == WAIT_TIMEOUT; ++n) {
        HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        char line[64];
        const int cch = std::snprintf(line, sizeof line, "10.77.%u.%u appended-%u\r\n", n / 250, n % 250, n);
        DWORD written = 0;
        const bool whole = WriteFile(file, line, static_cast<DWORD>(cch), &written, nullptr) &&
                           written == static_cast<DWORD>(cch);
        CloseHandle(file);
        if (whole)
            record += std::to_string(n) + "\n";
    }
    CloseHandle(stop);
    HANDLE out = CreateFileA(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 5;
    DWORD written = 0;
    const bool ok = WriteFile(out, record.data(), static_cast<DWORD>(record.size()), &written, nullptr) &&
                    written == record.size();
    CloseHandle(out);
    return ok ? 0 : 5;
}
