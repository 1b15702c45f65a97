// Drives the netprep.dll in its own folder with inputs that must be refused
// the same way by the 32-bit and the 64-bit DLL:
// - value names around the registry's limit of 16,383 characters, and the
//   lengths (65,536, 65,537) that wrap around in a 16-bit counted string;
// - version files that are devices or pipes: "CON" with a line waiting in
//   the console, "NUL", and a named pipe with a version waiting in it.
// Each runs through both forms of the exports, ANSI and Unicode, and so
// do null arguments.
// It carries no test framework because it is built with the 32-bit DLL,
// whose toolchain GoogleTest does not build with. It prints each broken
// expectation and "N passed, N failed", and exits 1 on any failure.
#include "frame/handles.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

using netprep::UniqueFile;
using netprep::UniqueHandle;
using netprep::UniqueKey;
using netprep::UniqueLibrary;

constexpr const char* kSetupKey = "SOFTWARE\\Quillmere\\Setup";
constexpr size_t kVersionSize = 512;
// Recorded in every value below; the version file and the waiting inputs
// hold kOlderVersion, so a read of them answers 1.
constexpr const char* kRecordedVersion = "2.0";
constexpr const char* kOlderVersion = "0.1";

// The three exports that take these inputs, in one form: Char is char for
// the ANSI exports and wchar_t for their Unicode twins.
template <typename Char>
struct Exports {
    const char* form;
    int(__cdecl* deleteValue)(const Char*, const Char*);
    int(__cdecl* getVersion)(Char*, const Char*);
    int(__cdecl* newerInstalled)(const Char*, const Char*);
};

// An ASCII text in the form's characters.
template <typename Char>
std::basic_string<Char> Spelled(const std::string& ascii)
{
    return std::basic_string<Char>(ascii.begin(), ascii.end());
}

int g_passed = 0;
int g_failed = 0;

void Expect(bool condition, const std::string& what)
{
    if (condition) {
        ++g_passed;
    } else {
        ++g_failed;
        printf("FAILED: %s\n", what.c_str());
    }
}

std::string ProgramDirectory()
{
    char path[MAX_PATH];
    const DWORD cch = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, cch);
    return directory.substr(0, directory.find_last_of('\\'));
}

// The set-up key, made afresh by each test and removed after it.
class SetupKey {
public:
    SetupKey()
    {
        Remove();
        RegCreateKeyA(HKEY_LOCAL_MACHINE, kSetupKey, key_.put());
    }
    ~SetupKey()
    {
        key_.reset();
        Remove();
    }
    bool Set(const char* name)
    {
        return RegSetValueExA(key_.get(), name, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(kRecordedVersion),
                              static_cast<DWORD>(strlen(kRecordedVersion) + 1)) == ERROR_SUCCESS;
    }
    bool Has(const char* name) const
    {
        return RegQueryValueExA(key_.get(), name, nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
    }

private:
    static void Remove()
    {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSetupKey);
        // Only while nothing else lives under the maker's key.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillmere");
    }
    UniqueKey key_;
};

template <typename Char>
void TestValueNamesAroundTheLimit(const Exports<Char>& exports, const std::string& versionFile)
{
    const std::basic_string<Char> path = Spelled<Char>(versionFile);
    const std::basic_string<Char> setupKey = Spelled<Char>(kSetupKey);
    const std::string longest(16383, 'v');
    const struct {
        size_t cchName;
        bool refused;
    } cases[] = {{16383, false}, {16384, true}, {65536, true}, {65537, true}};
    for (const auto& c : cases) {
        const std::string label = std::string(exports.form) + ": value name of " +
                                  std::to_string(c.cchName) + " characters: ";
        const std::basic_string<Char> name(c.cchName, 'v');
        SetupKey key;
        // The unnamed value and "v" are what a wrapped length would reach.
        if (!key.Set(nullptr) || !key.Set("v") || !key.Set(longest.c_str())) {
            Expect(false, label + "the values cannot be set up");
            continue;
        }
        Expect(exports.newerInstalled(name.c_str(), path.c_str()) == (c.refused ? 0 : 1),
               label + "NewerVersionInstalled reads only the value of that name");
        Expect(exports.deleteValue(setupKey.c_str(), name.c_str()) == 1,
               label + "RegDBDeleteValue answers 1");
        Expect(key.Has(nullptr), label + "the unnamed value stays");
        Expect(key.Has("v"), label + "the value \"v\" stays");
        Expect(key.Has(longest.c_str()) == c.refused,
               label + (c.refused ? "nothing is deleted" : "the value of that name is deleted"));
    }
}

// A named pipe whose server writes a version as soon as a reader connects.
class VersionPipe {
public:
    explicit VersionPipe(const std::string& name)
        : name_(name), pipe_(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                 1, 512, 512, 0, nullptr))
    {
        if (pipe_)
            writer_.reset(CreateThread(nullptr, 0, Serve, pipe_.get(), 0, nullptr));
    }
    ~VersionPipe()
    {
        // A reader that never came leaves the server waiting: be that reader.
        if (writer_ && WaitForSingleObject(writer_.get(), 5000) == WAIT_TIMEOUT) {
            UniqueFile reader(CreateFileA(name_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          0, nullptr));
            WaitForSingleObject(writer_.get(), 5000);
        }
    }
    bool Ready() const { return static_cast<bool>(pipe_) && static_cast<bool>(writer_); }

private:
    static DWORD WINAPI Serve(void* pipe)
    {
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            const std::string line = std::string(kOlderVersion) + "\r\n";
            DWORD cbWritten = 0;
            WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &cbWritten, nullptr);
        }
        return 0;
    }
    std::string name_;
    UniqueFile pipe_;
    UniqueHandle writer_;
};

// Puts a typed line ("0.1" and Enter) in the console's input.
bool TypeLine(HANDLE input)
{
    const std::string line = std::string(kOlderVersion) + "\r";
    INPUT_RECORD records[8] = {};
    DWORD count = 0;
    for (char c : line) {
        INPUT_RECORD& record = records[count++];
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = TRUE;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = c == '\r' ? VK_RETURN : 0;
        record.Event.KeyEvent.uChar.AsciiChar = c;
    }
    DWORD written = 0;
    return WriteConsoleInputA(input, records, count, &written) && written == count;
}

DWORD PendingConsoleEvents(HANDLE input)
{
    DWORD count = 0;
    GetNumberOfConsoleInputEvents(input, &count);
    return count;
}

template <typename Char>
void TestDevicesAndPipesAreNotRead(const Exports<Char>& exports)
{
    SetupKey key;
    Expect(key.Set("Version"), "the installed version can be set up");

    // A console of this program's own, so "CON" has a line ready to read.
    FreeConsole();
    Expect(AllocConsole() != 0, "a console can be made");
    UniqueFile input(CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
    Expect(static_cast<bool>(input), "the console input opens");

    const std::string pipeName =
        "\\\\.\\pipe\\netprep-input-faults-" + std::to_string(GetCurrentProcessId());
    const char* const paths[] = {"CON", "NUL", pipeName.c_str()};
    for (const char* path : paths) {
        const std::string label = std::string(exports.form) + ": version file " + path + ": ";
        const std::basic_string<Char> spelledPath = Spelled<Char>(path);
        const bool console = strcmp(path, "CON") == 0;
        const bool pipe = path == pipeName.c_str();
        for (int call = 0; call < 2; ++call) {
            DWORD pending = 0;
            if (console && input) {
                FlushConsoleInputBuffer(input.get());
                Expect(TypeLine(input.get()), label + "a line waits in the console");
                pending = PendingConsoleEvents(input.get());
            }
            VersionPipe server(pipe ? pipeName : std::string());
            if (pipe)
                Expect(server.Ready(), label + "the pipe is served");

            if (call == 0) {
                Char destination[kVersionSize + 16];
                for (Char& c : destination)
                    c = '#';
                Expect(exports.getVersion(destination, spelledPath.c_str()) == 0,
                       label + "GetVersionFromVersionFile is 0");
                Expect(destination[0] == '#', label + "the destination is left as it was");
            } else {
                Expect(exports.newerInstalled(Spelled<Char>("Version").c_str(),
                                              spelledPath.c_str()) == 0,
                       label + "NewerVersionInstalled is 0");
            }
            if (console && input)
                Expect(PendingConsoleEvents(input.get()) == pending,
                       label + "nothing was read from the console");
        }
    }
    if (input)
        FlushConsoleInputBuffer(input.get());
}

struct Outcome {
    int result;
    DWORD code;
};

// The call's result and the code it left, planted with another code first.
template <typename Call>
Outcome Planted(Call call)
{
    SetLastError(0xdeadbeef);
    const int result = call();
    return {result, GetLastError()};
}

// A null pointer where a text or the destination belongs: refused with
// ERROR_INVALID_PARAMETER, nothing read or deleted.
template <typename Char>
void TestNullArguments(const Exports<Char>& exports, const std::string& versionFile)
{
    const std::basic_string<Char> path = Spelled<Char>(versionFile);
    const std::basic_string<Char> setupKey = Spelled<Char>(kSetupKey);
    const std::basic_string<Char> version = Spelled<Char>("Version");
    SetupKey key;
    Expect(key.Set("Version"), "the installed version can be set up");
    Char destination[kVersionSize];
    const struct {
        const char* name;
        Outcome outcome;
        int expected;
    } cases[] = {
        {"RegDBDeleteValue, null key path",
         Planted([&] { return exports.deleteValue(nullptr, version.c_str()); }), 1},
        {"RegDBDeleteValue, null value name",
         Planted([&] { return exports.deleteValue(setupKey.c_str(), nullptr); }), 1},
        {"GetVersionFromVersionFile, null destination",
         Planted([&] { return exports.getVersion(nullptr, path.c_str()); }), 0},
        {"GetVersionFromVersionFile, null path",
         Planted([&] { return exports.getVersion(destination, nullptr); }), 0},
        {"NewerVersionInstalled, null path",
         Planted([&] { return exports.newerInstalled(version.c_str(), nullptr); }), 0},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(exports.form) + ": " + c.name;
        Expect(c.outcome.result == c.expected && c.outcome.code == ERROR_INVALID_PARAMETER,
               label + ": answers " + std::to_string(c.expected) +
                   " with ERROR_INVALID_PARAMETER, not " + std::to_string(c.outcome.result) +
                   " with " + std::to_string(c.outcome.code));
    }
    Expect(key.Has("Version"), std::string(exports.form) + ": null arguments delete nothing");
}

template <typename Char>
void TestEveryInput(const Exports<Char>& exports, const std::string& versionFile)
{
    TestValueNamesAroundTheLimit(exports, versionFile);
    TestDevicesAndPipesAreNotRead(exports);
    TestNullArguments(exports, versionFile);
}

}  // namespace

int main()
{
    const std::string directory = ProgramDirectory();
    UniqueLibrary dll(LoadLibraryA((directory + "\\netprep.dll").c_str()));
    if (!dll) {
        printf("cannot load %s\\netprep.dll (error %lu)\n", directory.c_str(), GetLastError());
        return 1;
    }
    const auto find = [&](auto& proc, const char* name) {
        proc = reinterpret_cast<std::remove_reference_t<decltype(proc)>>(
            GetProcAddress(dll.get(), name));
        return proc != nullptr;
    };
    Exports<char> ansi = {"ANSI", nullptr, nullptr, nullptr};
    Exports<wchar_t> unicode = {"Unicode", nullptr, nullptr, nullptr};
    if (!find(ansi.deleteValue, "RegDBDeleteValue") ||
        !find(ansi.getVersion, "GetVersionFromVersionFile") ||
        !find(ansi.newerInstalled, "NewerVersionInstalled") ||
        !find(unicode.deleteValue, "RegDBDeleteValueW") ||
        !find(unicode.getVersion, "GetVersionFromVersionFileW") ||
        !find(unicode.newerInstalled, "NewerVersionInstalledW")) {
        printf("netprep.dll lacks an export\n");
        return 1;
    }

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string versionFile =
        std::string(temp) + "netprep-input-faults-" + std::to_string(GetCurrentProcessId()) + ".txt";
    {
        UniqueFile file(CreateFileA(versionFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        const std::string line = std::string(kOlderVersion) + "\r\n";
        DWORD cbWritten = 0;
        Expect(file && WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()),
                                 &cbWritten, nullptr),
               "the version file is written");
    }
    TestEveryInput(ansi, versionFile);
    TestEveryInput(unicode, versionFile);
    DeleteFileA(versionFile.c_str());

    printf("%s netprep.dll: %d passed, %d failed\n", sizeof(void*) == 8 ? "64-bit" : "32-bit",
           g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
