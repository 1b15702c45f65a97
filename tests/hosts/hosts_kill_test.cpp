// An installer ended in the middle of a hosts file edit, as End Task, a
// power cut or an installer's own watchdog ends it: a real editing process
// (tests/hosts/hosts_editor.cpp, "--until-ended") removes and inserts a
// name by turns in a hosts file of 20,000 lines, and the test ends it with
// TerminateProcess at a random instant, drawn across the time one of its
// edits takes. After every kill the next edit through the DLL must answer
// 1 with every line of the file still there. Built into both test
// programs, each starting the editor of its own family.
//
// It prints its figures: kills made, how many landed inside an edit, what
// they left (the hosts file missing, the file aside, the temporary file),
// and lines lost. NETPREP_HOSTS_KILLS sets the number of kills and
// NETPREP_HOSTS_KILL_SEED the random seed, to run it longer or again.
#include "frame/platform_family.h"
#include "include/netprep.h"
#include "tests/hosts/editor_progress.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);
using test::EditorProgress;

constexpr int kHostsLines = 20000;
// Enough that some land in every phase of an edit, few enough that one
// run stays within seconds.
constexpr unsigned long kDefaultKills = 120;
constexpr LONG kTimedEdits = 4;
constexpr DWORD kEditorTimeoutMs = 30000;
// Delays are drawn across this many edit durations: an edit of a freshly
// started editor may take longer than the ones it was timed on.
constexpr double kDelaySpread = 1.25;

std::string ManyHostsLines()
{
    std::string text = "# a busy machine's hosts file\r\n127.0.0.1 localhost\r\n";
    char line[96];
    for (int i = 2; i < kHostsLines; ++i) {
        switch (i % 4) {
        case 0:
            snprintf(line, sizeof line, "10.%d.%d.%d host%05d.corp.example # rack %d\r\n", i >> 16,
                     (i >> 8) & 255, i & 255, i, i % 40);
            break;
        case 1:
            // Loopback lines, which every edit judges.
            snprintf(line, sizeof line, "127.0.0.1 dev%05d.local\r\n", i);
            break;
        case 2:
            snprintf(line, sizeof line, "# note %05d\r\n", i);
            break;
        default:
            snprintf(line, sizeof line, "192.168.%d.%d printer%05d\r\n", (i >> 8) & 255, i & 255, i);
            break;
        }
        text += line;
    }
    return text;
}

// How many of the lines of `original` are missing from `after`, each line
// counted as often as it occurs.
int LinesLost(const std::string& original, const std::string& after)
{
    std::map<std::string, int> present;
    for (size_t at = 0; at < after.size();) {
        const size_t end = after.find('\n', at);
        const size_t next = end == std::string::npos ? after.size() : end + 1;
        ++present[after.substr(at, next - at)];
        at = next;
    }
    int lost = 0;
    for (size_t at = 0; at < original.size();) {
        const size_t end = original.find('\n', at);
        const size_t next = end == std::string::npos ? original.size() : end + 1;
        if (--present[original.substr(at, next - at)] < 0)
            ++lost;
        at = next;
    }
    return lost;
}

unsigned long EnvironmentNumber(const char* name, unsigned long otherwise)
{
    char value[32];
    const DWORD cch = GetEnvironmentVariableA(name, value, sizeof value);
    return cch > 0 && cch < sizeof value ? strtoul(value, nullptr, 10) : otherwise;
}

double Seconds(LONGLONG ticks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

LONGLONG Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

HANDLE StartEditor(const std::string& progressName, const std::string& startedName, int rules)
{
    const std::string program = test::ProgramDirectory() +
                                (IsWindows95Family() ? "\\hosts-editor-win95.exe" : "\\hosts-editor.exe");
    std::string commandLine = Quoted(program) + " --until-ended " + Quoted(progressName) + " " +
                              Quoted(startedName) + " " + Quoted(test::NetprepDllPath()) + " " +
                              std::to_string(rules);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
        return nullptr;
    }
    CloseHandle(info.hThread);
    return info.hProcess;
}

struct Figures {
    unsigned long kills = 0;
    unsigned long insideAnEdit = 0;  // the editor was inside an export call
    unsigned long hostsMissing = 0;  // no hosts file right after the kill
    unsigned long asideLeft = 0;     // a file under the aside name
    unsigned long tempLeft = 0;      // the temporary hosts file
    unsigned long nextEditFailed = 0;
    long linesLost = 0;
    long editsFailed = 0;            // the editor's own calls that did not answer 1
    double editSeconds = 0;
};

TEST(HostsKill, EditorEndedAtRandomInstantsNeverCostsALine)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto setRules = dll.Export<int(__cdecl*)(int)>("SetHostNameRules");
    ASSERT_TRUE(insert && setRules);
    const test::DefaultHostNameRulesAfter restore(setRules);

    test::SavedHostsFile saved;
    const std::string original = ManyHostsLines();
    // Every other kill ends an editor that works under both host name
    // rules, whose insertion writes two lines in one rewrite.
    const std::string name = test::kEndlessEditorName;
    const std::string expectedByDefault = "127.0.0.1\t" + name + "\r\n" + original;
    const std::string expectedUnderRules = "127.0.0.1\t" + name + "\r\n::1\t" + name + "\r\n" + original;
    constexpr int kBothRules = NETPREP_HOST_WHOLE_NAMES | NETPREP_HOST_IPV6_LOOPBACK;
    test::SetHostsText(original);
    ASSERT_EQ(setRules(kBothRules), 0);
    ASSERT_EQ(insert(test::kEndlessEditorName), 1);
    ASSERT_EQ(test::HostsText(), expectedUnderRules);
    setRules(0);
    ASSERT_EQ(insert(test::kEndlessEditorName), 1);
    ASSERT_EQ(test::HostsText(), "127.0.0.1\t" + name + "\r\n::1\t" + name + "\r\n" + original)
        << "without the IPv6 rule, the IPv6 line stays";
    test::SetHostsText(expectedByDefault);

    const std::string suffix = std::to_string(GetCurrentProcessId());
    const std::string progressName = "netprep-kill-progress-" + suffix;
    const std::string startedName = "netprep-kill-started-" + suffix;
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(EditorProgress), progressName.c_str());
    ASSERT_NE(mapping, nullptr);
    auto* progress = static_cast<EditorProgress*>(
        MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(EditorProgress)));
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, startedName.c_str());
    ASSERT_TRUE(progress != nullptr && started != nullptr);

    const unsigned long kills = EnvironmentNumber("NETPREP_HOSTS_KILLS", kDefaultKills);
    const unsigned long seed = EnvironmentNumber("NETPREP_HOSTS_KILL_SEED", GetTickCount());
    std::mt19937 random(seed);
    Figures figures;
    const DWORD begin = GetTickCount();
    for (unsigned long kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill + 1) + " of " + std::to_string(kills) + ", seed " +
                     std::to_string(seed));
        progress->editing = 0;
        progress->editsDone = 0;
        progress->editsFailed = 0;
        progress->firstEditBegan = 0;
        ResetEvent(started);
        const int rules = kill % 2 == 0 ? 0 : kBothRules;
        const std::string& expected = rules == 0 ? expectedByDefault : expectedUnderRules;
        if (test::HostsText() != expected)
            test::SetHostsText(expected);
        HANDLE editor = StartEditor(progressName, startedName, rules);
        ASSERT_NE(editor, nullptr);
        const HANDLE waited[2] = {started, editor};
        ASSERT_EQ(WaitForMultipleObjects(2, waited, FALSE, kEditorTimeoutMs), WAIT_OBJECT_0)
            << "the editor did not begin editing";
        const LONGLONG editBegan = progress->firstEditBegan;
        if (kill == 0) {
            // The first run times the editor's edits, and is ended after them.
            while (progress->editsDone < kTimedEdits && Seconds(Now() - editBegan) * 1000 < kEditorTimeoutMs)
                Sleep(1);
            figures.editSeconds = Seconds(Now() - editBegan) / progress->editsDone;
        } else {
            std::uniform_real_distribution<double> delay(0, kDelaySpread * figures.editSeconds);
            const double at = delay(random);
            while (Seconds(Now() - editBegan) < at) {
            }
        }
        TerminateProcess(editor, 1);
        WaitForSingleObject(editor, kEditorTimeoutMs);
        CloseHandle(editor);
        ++figures.kills;
        figures.insideAnEdit += progress->editing != 0;
        figures.editsFailed += progress->editsFailed;
        figures.hostsMissing += !test::FileExists(test::HostsPath());
        figures.asideLeft += test::FileExists(test::AsideHostsPath());
        figures.tempLeft += test::FileExists(test::TempHostsPath());

        setRules(rules);
        const int result = insert(test::kEndlessEditorName);
        figures.nextEditFailed += result != 1;
        const std::string after = test::HostsText().value_or("");
        const int lost = LinesLost(original, after);
        figures.linesLost += lost;
        EXPECT_EQ(result, 1);
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
        if (after != expected) {
            ADD_FAILURE() << "the hosts file is not what the next edit makes of it";
            // Start the next kill from the file as it should be.
            test::RemoveLeftovers();
            test::SetHostsText(expected);
        }
    }
    UnmapViewOfFile(progress);
    CloseHandle(mapping);
    CloseHandle(started);

    printf("hosts kill test (%s family, %d-bit DLL): %lu kills, %lu inside an edit; left: hosts file "
           "missing %lu, file aside %lu, temporary file %lu; next edit failed %lu; lines lost %ld; "
           "editor calls that failed %ld; one edit %.1f ms; %lu s; seed %lu\n",
           IsWindows95Family() ? "Windows 95" : "NT", static_cast<int>(sizeof(void*) * 8), figures.kills,
           figures.insideAnEdit, figures.hostsMissing, figures.asideLeft, figures.tempLeft,
           figures.nextEditFailed, figures.linesLost, figures.editsFailed, figures.editSeconds * 1000,
           (GetTickCount() - begin) / 1000, seed);
    RecordProperty("kills", static_cast<int>(figures.kills));
    RecordProperty("insideAnEdit", static_cast<int>(figures.insideAnEdit));
    RecordProperty("linesLost", static_cast<int>(figures.linesLost));
    EXPECT_EQ(figures.editsFailed, 0);
}

}  // namespace
}  // namespace netprep
