// The replacement of the hosts file refused by the system at each step,
// through the finished DLL, whose kernel calls the test answers in its
// import table: the edit answers 0 and the hosts file is as it was, or, when
// not even the former file can be put back, the next edit puts it back
// before it goes ahead. Also a temporary hosts file left hidden by an edit
// that was ended, which the system would refuse to overwrite, and the
// rewrite's flush, before its rename or refused. Built into both test
// programs.
#include "frame/platform_family.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/hosts/kernel_calls.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace netprep {
namespace {

using Export = int(__cdecl*)(const char*);

const std::string kBefore =
    "127.0.0.1 localhost\r\n"
    "127.0.0.1 server\r\n"
    "10.0.0.5 nas\r\n";
const std::string kInserted = "127.0.0.1\tserver\r\n127.0.0.1 localhost\r\n10.0.0.5 nas\r\n";

bool EndsWith(LPCSTR path, const char* name)
{
    const size_t cchPath = strlen(path);
    const size_t cchName = strlen(name);
    return cchPath >= cchName && lstrcmpiA(path + cchPath - cchName, name) == 0;
}

enum class Refusal {
    kRewriteCannotMoveIn,         // the former file stays or is moved back
    kRewriteCannotMoveInNorBack,  // the former file stays aside (Windows 95)
};

// Refuses, in the DLL's calls, the step `refusal` names: on Windows 95 the
// second of its renames (and the one back), on the NT family the one
// rename over the hosts file. Every other call is made for real. The code
// is one that waiting does not cure.
void Refuse(test::KernelCalls& calls, Refusal refusal)
{
    const auto& system = calls.system();
    calls.moveFile = [&system, refusal](LPCSTR from, LPCSTR to) -> BOOL {
        const bool movesRewriteIn = EndsWith(from, "\\HOSTSTMP.TMP");
        const bool movesBack = EndsWith(from, "\\HOSTSOLD.TMP");
        if (movesRewriteIn || (movesBack && refusal == Refusal::kRewriteCannotMoveInNorBack)) {
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        return system.moveFile(from, to);
    };
    calls.moveFileEx = [](LPCSTR, LPCSTR, DWORD) -> BOOL {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    };
}

TEST(HostsReplace, RefusedHalfWayTheEditIsUndoneAtOnceOrByTheNextEdit)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_NE(insert, nullptr);
    const struct {
        const char* name;
        Refusal refusal;
        bool hostsFileAside;  // after the refused call, until the next edit
    } kCases[] = {
        {"RewriteCannotTakeTheName", Refusal::kRewriteCannotMoveIn, false},
        {"NeitherTheRewriteNorTheFormerFileCanTakeTheName", Refusal::kRewriteCannotMoveInNorBack, true},
    };
    const bool windows95 = IsWindows95Family();
    test::SavedHostsFile saved;
    for (const auto& entry : kCases) {
        // The NT family's one rename never moves the hosts file aside.
        if (!windows95 && entry.refusal == Refusal::kRewriteCannotMoveInNorBack)
            continue;
        SCOPED_TRACE(entry.name);
        test::RemoveLeftovers();
        test::SetHostsText(kBefore);
        {
            test::KernelCalls calls(dll.get());
            ASSERT_TRUE(calls.ok());
            Refuse(calls, entry.refusal);

            EXPECT_EQ(insert("server"), 0);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));

            EXPECT_EQ(calls.Count("ReplaceFileA"), 0);
        }
        if (entry.hostsFileAside) {
            EXPECT_FALSE(test::HostsText());
            EXPECT_EQ(test::ReadFileBytes(test::AsideHostsPath()), kBefore);
        } else {
            EXPECT_EQ(test::HostsText(), kBefore);
            EXPECT_FALSE(test::FileExists(test::AsideHostsPath()));
        }
        // The complete rewrite stays, as after any refused replacement.
        EXPECT_EQ(test::ReadFileBytes(test::TempHostsPath()), kInserted);

        EXPECT_EQ(insert("server"), 1);

        EXPECT_EQ(test::HostsText(), kInserted);
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
    }
}

// Windows refuses CREATE_ALWAYS on an existing hidden or system file unless
// the call asks for those attributes too (ERROR_ACCESS_DENIED); Wine does
// not enforce it, so the test does, in the DLL's CreateFileA.
HANDLE CreateFileAsWindowsDoes(const test::KernelCalls& calls, LPCSTR path, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                               HANDLE templateFile)
{
    const DWORD existing = GetFileAttributesA(path);
    const DWORD guarded = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (disposition == CREATE_ALWAYS && existing != INVALID_FILE_ATTRIBUTES &&
        (existing & guarded & ~flags) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return calls.system().createFile(path, access, share, security, disposition, flags, templateFile);
}

TEST(HostsReplace, HiddenTemporaryFileLeftByAnEndedEditDoesNotBlockTheNext)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(insert && remove);
    test::SavedHostsFile saved;
    for (const Export call : {insert, remove}) {
        SCOPED_TRACE(call == insert ? "InsertHostName" : "RemoveHostName");
        // As an edit of a hidden system hosts file leaves it when it is
        // ended just before its replacement.
        test::SetHostsText(kBefore);
        test::WriteFileBytes(test::TempHostsPath(), "half a rewrite");
        ASSERT_TRUE(SetFileAttributesA(test::TempHostsPath().c_str(),
                                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        test::KernelCalls calls(dll.get());
        ASSERT_TRUE(calls.ok());
        calls.createFile = [&calls](LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flags, HANDLE templateFile) {
            return CreateFileAsWindowsDoes(calls, path, access, share, security, disposition, flags,
                                           templateFile);
        };
        // The stand-in refuses what Windows refuses.
        const HANDLE refused =
            calls.createFile(test::TempHostsPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_EQ(refused, INVALID_HANDLE_VALUE);

        EXPECT_EQ(call("server"), 1);

        EXPECT_EQ(test::HostsText(), call == insert ? kInserted : "127.0.0.1 localhost\r\n10.0.0.5 nas\r\n");
        EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        // The leftover deleted and the file created new, never opened as
        // it stood.
        const std::vector<std::string> creations = calls.CallsTo("CreateFileA");
        EXPECT_NE(std::find(creations.begin(), creations.end(), "CreateFileA HOSTSTMP.TMP"), creations.end());
    }
}

const std::string kChanged = "10.0.0.9 changed\r\n";

// What a call with "server" makes of `before` when it runs to its end.
std::string Edited(bool inserts, const std::string& before)
{
    std::string after = before;
    const std::string serverLine = "127.0.0.1 server\r\n";
    const size_t at = after.find(serverLine);
    if (at != std::string::npos)
        after.erase(at, serverLine.size());
    return inserts ? "127.0.0.1\tserver\r\n" + after : after;
}

// Answers the replacing rename (MoveFileExA on the NT family, the rewrite's
// MoveFileA on Windows 95) through `answer`, which may pass it on.
void AnswerReplace(test::KernelCalls& calls, std::function<BOOL(std::function<BOOL()>)> answer)
{
    const auto& system = calls.system();
    calls.moveFileEx = [&system, answer](LPCSTR from, LPCSTR to, DWORD flags) -> BOOL {
        return answer([&] { return system.moveFileEx(from, to, flags); });
    };
    calls.moveFile = [&system, answer](LPCSTR from, LPCSTR to) -> BOOL {
        if (!EndsWith(from, "\\HOSTSTMP.TMP"))
            return system.moveFile(from, to);
        return answer([&] { return system.moveFile(from, to); });
    };
}

// Windows refuses the replacing rename in ways Wine never does: 1175
// (ERROR_UNABLE_TO_REMOVE_REPLACED) while a program holds the hosts file
// open without delete sharing, 5 on the NT family while any program has it
// open, 2 when a scanner took the rewrite away. The first two are holds,
// waited out within the edit's bound; the last is final, and the hosts file
// stays as it was. Faked in the DLL's imports.
TEST(HostsReplace, WindowsRefusalsOfTheRenameAreWaitedOutOrFinal)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(insert && remove);
    const bool windows95 = IsWindows95Family();
    const struct {
        const char* name;
        DWORD code;
        int refusals;        // the renames refused before one is let through
        bool quarantines;    // the rewrite is deleted before the rename
        bool ntOnly;
        int result;
        DWORD error;
    } kCases[] = {
        {"HeldWithoutDeleteSharing", ERROR_UNABLE_TO_REMOVE_REPLACED, 3, false, false, 1, ERROR_SUCCESS},
        {"OpenElsewhereOnNt", ERROR_ACCESS_DENIED, 3, false, true, 1, ERROR_SUCCESS},
        {"RewriteQuarantined", ERROR_FILE_NOT_FOUND, 1000, true, false, 0, ERROR_FILE_NOT_FOUND},
    };
    test::SavedHostsFile saved;
    for (const auto& c : kCases) {
        if (windows95 && c.ntOnly)
            continue;
        for (const Export call : {insert, remove}) {
            SCOPED_TRACE(std::string(c.name) + (call == insert ? " InsertHostName" : " RemoveHostName"));
            test::RemoveLeftovers();
            test::SetHostsText(kBefore);
            int refused = 0;
            int result = -1;
            DWORD error = 0;
            {
                test::KernelCalls calls(dll.get());
                ASSERT_TRUE(calls.ok());
                AnswerReplace(calls, [&](std::function<BOOL()> system) -> BOOL {
                    if (refused >= c.refusals)
                        return system();
                    ++refused;
                    if (c.quarantines) {
                        test::RemoveFile(test::TempHostsPath());
                        return system();
                    }
                    SetLastError(c.code);
                    return FALSE;
                });
                result = call("server");
                error = GetLastError();
            }
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(test::HostsText(), c.result == 1 ? Edited(call == insert, kBefore) : kBefore);
            // Final at once, or after each of the refusals.
            EXPECT_EQ(refused, c.result == 1 ? c.refusals : 1);
            EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
        }
    }
}

// The rewrite is written through to the disk before it takes the hosts
// file's name, so that a crash just after the rename finds it whole; on the
// NT family on the handle that wrote it, on Windows 95 once it is closed.
// Where the disk refuses the flush (a failing disk, a share gone), the
// hosts file stays as it was, the reason is told, and nothing is left
// beside it. Seen, and refused, in the DLL's imports.
TEST(HostsReplace, TheRewriteIsOnTheDiskBeforeItTakesTheName)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(insert && remove);
    test::SavedHostsFile saved;
    for (const bool refused : {false, true}) {
        for (const Export call : {insert, remove}) {
            SCOPED_TRACE(std::string(refused ? "flush refused " : "flushed ") +
                         (call == insert ? "InsertHostName" : "RemoveHostName"));
            test::RemoveLeftovers();
            test::SetHostsText(kBefore);
            std::vector<std::string> calls;
            int result = -1;
            DWORD error = 0;
            {
                test::KernelCalls seen(dll.get());
                ASSERT_TRUE(seen.ok());
                if (refused) {
                    seen.flushFileBuffers = [](HANDLE) -> BOOL {
                        SetLastError(ERROR_IO_DEVICE);
                        return FALSE;
                    };
                }
                result = call("server");
                error = GetLastError();
                calls = seen.calls;
            }
            const auto flush = std::find(calls.begin(), calls.end(), "FlushFileBuffers HOSTSTMP.TMP");
            const auto rename = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
                return c.rfind("MoveFileExA HOSTSTMP.TMP ", 0) == 0 || c.rfind("MoveFileA HOSTSTMP.TMP ", 0) == 0;
            });
            if (refused) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(error, static_cast<DWORD>(ERROR_IO_DEVICE));
                EXPECT_EQ(test::HostsText(), kBefore);
                EXPECT_NE(flush, calls.end());
                EXPECT_EQ(rename, calls.end());
            } else {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(test::HostsText(), Edited(call == insert, kBefore));
                ASSERT_NE(rename, calls.end());
                EXPECT_LT(flush, rename);
            }
            EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
        }
    }
}

// Appends as another program would; false while the edit holds the file.
bool AppendToHosts(const std::string& bytes)
{
    HANDLE file = CreateFileA(test::HostsPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size();
    CloseHandle(file);
    return whole;
}

// Another program appends a line to the hosts file after the edit let it
// go, at the moments left open: before the edit's last look (the NT
// family's rename, which no system makes over an open file, and Windows
// 95's renames need the file let go), between that look and the NT
// family's rename, and on Windows 95 between the look and the move aside.
// The edit reads the file again, or carries the line into its rewrite; the
// line stays either way. Made in the DLL's import seam, at those moments,
// with the file's index and size read from NTDLL.DLL as the library reads
// them, and read by GetFileInformationByHandle where NTDLL.DLL gives none.
TEST(HostsReplace, ALineWrittenBeforeTheRenameStays)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    ASSERT_TRUE(insert && remove);
    const bool windows95 = IsWindows95Family();
    enum class Moment { kBeforeTheLastLook, kAtTheRename };
    const struct {
        const char* name;
        Moment moment;
        int rewrites;  // 2: the edit was made again
    } kCases[] = {
        {"BeforeTheLastLook", Moment::kBeforeTheLastLook, 2},
        // Windows 95 moves the file aside and looks at it there.
        {"AtTheRename", Moment::kAtTheRename, windows95 ? 2 : 1},
    };
    test::SavedHostsFile saved;
    for (const bool withoutNtdll : {false, true})
    for (const auto& c : kCases) {
        for (const Export call : {insert, remove}) {
            SCOPED_TRACE(std::string(c.name) + (call == insert ? " InsertHostName" : " RemoveHostName") +
                         (withoutNtdll ? ", without NtQueryInformationFile" : ""));
            test::RemoveLeftovers();
            test::SetHostsText(kBefore);
            int changes = 0;
            int rewrites = 0;
            int result = -1;
            {
                test::KernelCalls calls(dll.get());
                ASSERT_TRUE(calls.ok());
                if (withoutNtdll)
                    calls.withoutFunctions = {"NtQueryInformationFile"};
                const auto& system = calls.system();
                // Tried at each such moment until one lets the line in.
                const auto change = [&] {
                    if (changes == 0 && AppendToHosts(kChanged))
                        ++changes;
                };
                calls.createFile = [&](LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                       DWORD disposition, DWORD flags, HANDLE templateFile) {
                    if (EndsWith(path, "\\HOSTSTMP.TMP") && disposition == CREATE_NEW)
                        ++rewrites;
                    // The library looks at the hosts file before it readies
                    // the rewrite and again after it let the file go; only
                    // the last look finds the file free to write.
                    if (c.moment == Moment::kBeforeTheLastLook && EndsWith(path, "\\HOSTS") &&
                        disposition == OPEN_EXISTING && rewrites == 1)
                        change();
                    return system.createFile(path, access, share, security, disposition, flags, templateFile);
                };
                calls.moveFileEx = [&](LPCSTR from, LPCSTR to, DWORD flags) -> BOOL {
                    if (c.moment == Moment::kAtTheRename)
                        change();
                    return system.moveFileEx(from, to, flags);
                };
                calls.moveFile = [&](LPCSTR from, LPCSTR to) -> BOOL {
                    if (c.moment == Moment::kAtTheRename && EndsWith(to, "\\HOSTSOLD.TMP"))
                        change();
                    return system.moveFile(from, to);
                };
                result = call("server");
            }
            EXPECT_EQ(changes, 1);
            EXPECT_EQ(rewrites, c.rewrites);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(test::HostsText(), Edited(call == insert, kBefore + kChanged));
            EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
            EXPECT_FALSE(test::FileExists(test::TempHostsPath()));
        }
    }
}

// An insertion into a missing hosts file, while another program creates
// one: before the edit's last look, or in the moment before its rename.
// The new file is never replaced; the edit reads it on its next try.
TEST(HostsReplace, AHostsFileThatAppearsMeanwhileIsNeverReplaced)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_TRUE(insert);
    const std::string appeared = "10.0.0.7 appeared\r\n";
    const struct {
        const char* name;
        bool atTheRename;
    } kCases[] = {
        {"WhileTheRewriteIsWritten", false},
        {"JustBeforeTheRename", true},
    };
    test::SavedHostsFile saved;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test::RemoveLeftovers();
        test::SetHostsText(std::nullopt);
        int appearances = 0;
        int result = -1;
        {
            test::KernelCalls calls(dll.get());
            ASSERT_TRUE(calls.ok());
            const auto& system = calls.system();
            const auto appear = [&] {
                if (appearances++ == 0)
                    test::WriteFileBytes(test::HostsPath(), appeared);
            };
            calls.createFile = [&](LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE templateFile) {
                if (!c.atTheRename && EndsWith(path, "\\HOSTSTMP.TMP") && disposition == CREATE_NEW)
                    appear();
                return system.createFile(path, access, share, security, disposition, flags, templateFile);
            };
            if (c.atTheRename) {
                AnswerReplace(calls, [&](std::function<BOOL()> rename) -> BOOL {
                    appear();
                    return rename();
                });
            }
            result = insert("server");
        }
        EXPECT_GE(appearances, 1);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(test::HostsText(), "127.0.0.1\tserver\r\n" + appeared);
        EXPECT_EQ(test::SideFilesIn(test::HostsFolder()), std::vector<std::string>{});
    }
}

// A hard link planted under the temporary hosts file's name, to another
// file of the folder: the edit never writes through it, nor changes that
// file's attributes. A link that cannot be deleted (read-only) makes the
// edit fail with the hosts file as it was. Windows 95 has no hard links.
TEST(HostsReplace, APlantedLinkUnderTheTemporaryNameIsNeverWrittenThrough)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto insert = dll.Export<Export>("InsertHostName");
    ASSERT_TRUE(insert);
    using CreateHardLinkFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPSECURITY_ATTRIBUTES);
    const auto createHardLink = reinterpret_cast<CreateHardLinkFunction>(
        GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "CreateHardLinkA"));
    ASSERT_NE(createHardLink, nullptr);
    const std::string target = test::HostsFolder() + "\\netprep-victim.txt";
    const std::string victim = "another program's file\r\n";
    const struct {
        const char* name;
        DWORD attributes;
        bool ntOnly;
        int result;
        DWORD error;
    } kCases[] = {
        {"Link", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false, 1, ERROR_SUCCESS},
        {"ReadOnlyLink", FILE_ATTRIBUTE_READONLY, true, 0, ERROR_FILE_EXISTS},
    };
    test::SavedHostsFile saved;
    for (const auto& c : kCases) {
        if (IsWindows95Family() && c.ntOnly)
            continue;
        SCOPED_TRACE(c.name);
        test::RemoveLeftovers();
        test::SetHostsText(kBefore);
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        test::RemoveFile(target);
        test::WriteFileBytes(target, victim);
        ASSERT_TRUE(SetFileAttributesA(target.c_str(), c.attributes));
        ASSERT_TRUE(createHardLink(test::TempHostsPath().c_str(), target.c_str(), nullptr)) << GetLastError();

        const DWORD attributes = GetFileAttributesA(target.c_str());

        EXPECT_EQ(insert("server"), c.result);
        EXPECT_EQ(GetLastError(), c.error);

        EXPECT_EQ(test::HostsText(), c.result == 1 ? kInserted : kBefore);
        EXPECT_EQ(test::ReadFileBytes(target), victim);
        EXPECT_EQ(GetFileAttributesA(target.c_str()), attributes);
        SetFileAttributesA(test::TempHostsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        test::RemoveFile(target);
    }
}

}  // namespace
}  // namespace netprep
