/*
 * Launches the companion program as a child process with one "--window" argument per requested
 * window, waits for it to signal a named event, reads its log of newline-ended records, and ends
 * it on destruction. Start builds an event name from the process id and a counter, so two
 * instances in one test process never share an event. Records and WaitForRecords reread the whole
 * log on each call. The destructor terminates the process, then waits until every listed window is
 * gone so the next test starts without them.
 */
#include "tests/companions/companion_program.h"

#include "tests/support/files.h"

#include <gtest/gtest.h>

namespace netprep::test {

namespace {

// Start gives up after 20 seconds if neither the ready event nor the process's exit arrives.
constexpr DWORD kStartTimeoutMs = 20000;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The stand-in is a Unicode program; its command line goes to it as UTF-16.
std::wstring FromUtf8(const std::string& text)
{
    // An empty string is answered without calling the conversion at all.
    if (text.empty())
        return std::wstring();
    // With an explicit length no terminator is counted, so the size is exact: "Setup 😀" gives 8
    // UTF-16 units, because the emoji takes a surrogate pair.
    const int cch = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0);
    std::wstring wide(static_cast<size_t>(cch), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), cch);
    return wide;
}

bool WindowExists(const CompanionWindow& window)
{
    return FindWindowW(FromUtf8(window.className).c_str(), FromUtf8(window.title).c_str()) !=
           nullptr;
}

}  // namespace

CompanionProgram::CompanionProgram(const std::string& scratchName,
                                   const std::vector<CompanionWindow>& windows,
                                   const CompanionOptions& options)
    : windows_(windows)
{
    Start(scratchName, options);
}

void CompanionProgram::Start(const std::string& scratchName, const CompanionOptions& options)
{
    logPath_ = ScratchDirectory(scratchName) + "\\companion.log";
    RemoveFile(logPath_);

    // Shared by every instance in this process; with the process id it keeps each event name
    // unique, so a later companion is never woken by an earlier one's event.
    static int started = 0;
    const std::string eventName = "netprep-companion-ready-" +
                                  std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(++started);
    // Manual-reset and initially unsignalled; the child gets its name from "--ready".
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(ready, nullptr);

    const std::string program = ProgramDirectory() + "\\companion-standin.exe";
    // Every argument is quoted, so paths and titles with spaces stay one argument each, and an
    // empty title still passes as "".
    std::string commandLine = Quoted(program) + " --ready " + Quoted(eventName) + " --log " +
                              Quoted(logPath_) + " --reply " + std::to_string(options.reply) +
                              " --close-delay " + std::to_string(options.closeDelayMs);
    if (options.decline)
        commandLine += " --decline";
    if (options.ask)
        commandLine += " --ask";
    // The numbers the child logs ("close <n>") are the order of these arguments, which is the
    // order of windows_.
    for (const CompanionWindow& window : windows_)
        commandLine += " --window " + Quoted(window.className) + " " + Quoted(window.title);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    const std::wstring wideProgram = FromUtf8(program);
    // CreateProcessW may write into its command line, so it gets a mutable copy rather than
    // c_str().
    std::wstring wideCommandLine = FromUtf8(commandLine);
    const BOOL created = CreateProcessW(wideProgram.c_str(), wideCommandLine.data(), nullptr,
                                        nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    if (!created) {
        CloseHandle(ready);
        FAIL() << "cannot start " << program << ": error " << GetLastError();
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;

    // Waiting on the process too ends the wait early when the child dies; only index 0, the event,
    // counts as ready.
    HANDLE waitFor[] = {ready, process_};
    const DWORD woke = WaitForMultipleObjects(2, waitFor, FALSE, kStartTimeoutMs);
    CloseHandle(ready);
    ASSERT_EQ(woke, WAIT_OBJECT_0) << "the stand-in companion program did not open its windows";
    ready_ = true;
}

CompanionProgram::~CompanionProgram()
{
    if (process_ == nullptr)
        return;
    // Ends only the program this object started.
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
    // The next test must not find a window of this one.
    const DWORD begin = GetTickCount();
    for (const CompanionWindow& window : windows_)
        while (WindowExists(window) &&
               GetTickCount() - begin < 5000)
            Sleep(10);
}

std::vector<std::string> CompanionProgram::Records() const
{
    std::vector<std::string> records;
    const std::string log = ReadFileBytes(logPath_);
    size_t start = 0;
    // Only lines ended by '\n' are returned, so a record still being written is left out until it
    // is complete.
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        records.push_back(log.substr(start, end - start));
    return records;
}

std::vector<std::string> CompanionProgram::WaitForRecords(size_t count, DWORD timeoutMs) const
{
    const DWORD begin = GetTickCount();
    std::vector<std::string> records = Records();
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap.
    while (records.size() < count && GetTickCount() - begin < timeoutMs) {
        Sleep(20);
        records = Records();
    }
    return records;
}

bool CompanionProgram::WaitForExit(DWORD timeoutMs) const
{
    return process_ != nullptr && WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0;
}

bool CompanionProgram::StopAnswering(HWND window, DWORD sleepMs, DWORD timeoutMs) const
{
    using IsHungAppWindowFunction = BOOL(WINAPI*)(HWND);
    // Looked up at run time; without IsHungAppWindow in user32 the method answers false.
    const auto isHung = reinterpret_cast<IsHungAppWindowFunction>(
        GetProcAddress(GetModuleHandleA("USER32.DLL"), "IsHungAppWindow"));
    // WM_APP + 1 carries the sleep time in wParam; it is posted, so this call does not block on
    // the thread it puts to sleep.
    if (isHung == nullptr || !PostMessageA(window, WM_APP + 1, sleepMs, 0))
        return false;
    const DWORD begin = GetTickCount();
    while (!isHung(window)) {
        if (GetTickCount() - begin >= timeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}

}  // namespace netprep::test
