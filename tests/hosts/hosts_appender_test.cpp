// A real second program appends a line to the hosts file every few
// milliseconds, opening it anew each time and creating it when it is
// missing, while the finished DLL edits a large hosts file over and over.
// Whatever the calls answer, every line the file held before and every line
// the other program was told it wrote must be in the hosts file afterwards:
// its writes fail while an edit holds the file, and are never overwritten.
// Built into both test programs, so both families' replacements are seen.
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <unordered_set>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);

// 300,000 lines for the 64-bit DLL, as the large blocklists users keep;
// the 32-bit suites run emulated in CI, where a tenth keeps the test within
// seconds and still makes each edit take many of the other program's turns.
constexpr int kLines = sizeof(void*) == 8 ? 300000 : 30000;
constexpr int kEdits = 4;
constexpr DWORD kAppendPauseMs = 3;

std::unordered_set<std::string> LinesOf(const std::string& text)
{
    std::unordered_set<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.insert(line);
        start = end + 1;
    }
    return lines;
}

TEST(HostsAppender, NoLineAnotherProgramWroteDuringTheEditsIsLost)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(insert && remove);

    std::string before = "127.0.0.1 localhost\r\n127.0.0.1 server\r\n";
    before.reserve(static_cast<size_t>(kLines) * 28);
    char line[64];
    for (int i = 0; i < kLines; ++i) {
        std::snprintf(line, sizeof line, "0.0.0.0 ads%d.example\r\n", i);
        before += line;
    }
    test::SavedHostsFile saved;
    test::SetHostsText(before);

    const std::string record = test::ScratchDirectory("HostsAppender") + "\\record.txt";
    test::RemoveFile(record);
    const std::string stopName = "netprep-test-hosts-appender-" + std::to_string(GetCurrentProcessId());
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, stopName.c_str());
    ASSERT_NE(stop, nullptr);
    const std::string program = test::ProgramDirectory() + "\\hosts-appender.exe";
    std::string commandLine = "\"" + program + "\" \"" + test::HostsPath() + "\" " +
                              std::to_string(kAppendPauseMs) + " " + stopName + " \"" + record + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &info))
        << GetLastError();
    CloseHandle(info.hThread);

    // Once it has written a line or two.
    for (int i = 0; i < 500; ++i) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(test::HostsPath().c_str(), GetFileExInfoStandard, &data) &&
            data.nFileSizeLow > before.size())
            break;
        Sleep(20);
    }
    std::string answers;
    const DWORD started = GetTickCount();
    for (int i = 0; i < kEdits; ++i) {
        const int result = (i % 2 == 0 ? insert : remove)("server");
        answers += std::to_string(result) + "/" + std::to_string(GetLastError()) + " ";
    }
    const DWORD elapsed = GetTickCount() - started;
    SetEvent(stop);
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(stop);
    ASSERT_EQ(code, 0u);

    SCOPED_TRACE("answers " + answers + "in " + std::to_string(elapsed) + " ms");
    const std::optional<std::string> after = test::HostsText();
    ASSERT_TRUE(after);
    const std::unordered_set<std::string> lines = LinesOf(*after);
    const std::unordered_set<std::string> earlier = LinesOf(before);
    int missing = 0;
    for (const std::string& l : earlier)
        if (l != "127.0.0.1 server" && !l.empty() && lines.count(l) == 0 && ++missing <= 5)
            ADD_FAILURE() << "an earlier line is gone: " << l;
    EXPECT_EQ(missing, 0);

    std::istringstream written(test::ReadFileBytes(record));
    int appended = 0;
    missing = 0;
    for (std::string n; std::getline(written, n);) {
        const unsigned number = static_cast<unsigned>(std::stoul(n));
        std::snprintf(line, sizeof line, "10.77.%u.%u appended-%u", number / 250, number % 250, number);
        ++appended;
        if (lines.count(line) == 0 && ++missing <= 5)
            ADD_FAILURE() << "a line the other program wrote is gone: " << line;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_GT(appended, 0);
    EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
    test::RemoveFile(record);
}

}  // namespace
}  // namespace netprep
