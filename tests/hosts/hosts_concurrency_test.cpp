// Two installers editing the hosts file at the same time, each a real
// process (tests/hosts/hosts_editor.cpp) that loads netprep.dll and edits
// names of its own. Built into both test programs, each starting the
// editors of its own family.
#include "frame/platform_family.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace netprep {
namespace {

constexpr int kEditsPerInstaller = 200;
constexpr DWORD kRunTimeoutMs = 120000;

// Lines of the machine's own that no edit may touch, among them one that
// names an edited name without being a loopback line.
const std::string kOwnLines =
    "# the machine's own lines\r\n"
    "127.0.0.1 localhost\r\n"
    "10.0.0.5 edit-a-007 # not a loopback line\r\n"
    "127.0.0.1 other-host\r\n";

struct Editor {
    std::string tag;
    std::string logPath;
    HANDLE process = nullptr;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void Start(Editor& editor, const std::string& eventName)
{
    const std::string program = test::ProgramDirectory() +
                                (IsWindows95Family() ? "\\hosts-editor-win95.exe" : "\\hosts-editor.exe");
    std::string commandLine = Quoted(program) + " " + editor.tag + " " +
                              std::to_string(kEditsPerInstaller) + " " + Quoted(editor.logPath) +
                              " " + Quoted(eventName) + " " + Quoted(test::NetprepDllPath());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &info))
        << "cannot start " << program << ": error " << GetLastError();
    CloseHandle(info.hThread);
    editor.process = info.hProcess;
}

// Replays one editor's log: the names whose last successful call was an
// insertion. Every call must have succeeded, a removal exactly when the
// name was there.
std::set<std::string> NamesLeftBy(const Editor& editor)
{
    std::set<std::string> present;
    std::istringstream log(test::ReadFileBytes(editor.logPath));
    char call = 0;
    std::string name;
    int result = -1;
    int calls = 0;
    while (log >> call >> name >> result) {
        ++calls;
        SCOPED_TRACE(editor.tag + " call " + std::to_string(calls) + ": " + call + " " + name);
        if (call == 'I') {
            EXPECT_EQ(result, 1);
            if (result == 1)
                present.insert(name);
        } else {
            EXPECT_EQ(result, present.count(name) == 1 ? 1 : 0);
            if (result == 1)
                present.erase(name);
        }
    }
    EXPECT_EQ(calls, kEditsPerInstaller) << editor.tag;
    return present;
}

TEST(HostsConcurrency, TwoInstallersAtOnceLoseNoEdit)
{
    test::SavedHostsFile saved;
    test::SetHostsText(kOwnLines);
    const std::string folder = test::ScratchDirectory("HostsConcurrency");
    const std::string eventName = "netprep-hosts-editors-" + std::to_string(GetCurrentProcessId());
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(go, nullptr);

    Editor editors[2] = {{"a", folder + "\\a.log"}, {"b", folder + "\\b.log"}};
    for (Editor& editor : editors)
        Start(editor, eventName);
    SetEvent(go);
    for (Editor& editor : editors) {
        if (editor.process == nullptr)
            continue;
        EXPECT_EQ(WaitForSingleObject(editor.process, kRunTimeoutMs), WAIT_OBJECT_0) << editor.tag;
        DWORD exitCode = 1;
        GetExitCodeProcess(editor.process, &exitCode);
        EXPECT_EQ(exitCode, 0u) << editor.tag;
        TerminateProcess(editor.process, 1);
        CloseHandle(editor.process);
    }
    CloseHandle(go);
    if (HasFailure())
        return;

    std::set<std::string> expected = NamesLeftBy(editors[0]);
    const std::set<std::string> fromB = NamesLeftBy(editors[1]);
    expected.insert(fromB.begin(), fromB.end());

    // The inserted lines, newest first, then the machine's own lines as
    // they were: nothing lost, torn or doubled.
    const std::string after = test::HostsText().value_or("(no hosts file)");
    ASSERT_GE(after.size(), kOwnLines.size());
    EXPECT_EQ(after.substr(after.size() - kOwnLines.size()), kOwnLines);
    std::multiset<std::string> inserted;
    std::istringstream head(after.substr(0, after.size() - kOwnLines.size()));
    std::string line;
    while (std::getline(head, line)) {
        const std::string prefix = "127.0.0.1\t";
        ASSERT_TRUE(line.size() > prefix.size() + 1 && line.compare(0, prefix.size(), prefix) == 0 &&
                    line.back() == '\r')
            << "torn line: " << line;
        inserted.insert(line.substr(prefix.size(), line.size() - prefix.size() - 1));
    }
    EXPECT_EQ(inserted, std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
    EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
}

}  // namespace
}  // namespace netprep
