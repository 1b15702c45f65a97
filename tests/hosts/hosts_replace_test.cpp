// The replacement of the hosts file refused by the system at each step,
// through the finished DLL, whose kernel calls the test answers in its
// import table: the edit answers 0 and the hosts file is as it was, or, when
// not even the former file can be put back, the next edit puts it back
// before it goes ahead. Also a temporary hosts file left hidden by an edit
// that was ended, which the system would refuse to overwrite. Built into
// both test programs.
#include "frame/platform_family.h"
#include "tests/hosts/hosts_fixture.h"
#include "tests/hosts/kernel_calls.h"
#include "tests/support/files.h"
#include "tests/support/netprep_dll.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
    kRewriteCannotMoveIn,         // the former file is moved back
    kRewriteCannotMoveInNorBack,  // the former file stays aside
    kNothingMoved,                // ReplaceFileA's ERROR_UNABLE_TO_MOVE_REPLACEMENT
};

// Refuses, in the DLL's calls, the step `refusal` names: on Windows 95 the
// second of its renames (and the one back), on the NT family ReplaceFileA
// as Wine's would fail after moving the hosts file aside (and the rename
// back). Every other call is made for real.
void Refuse(test::KernelCalls& calls, Refusal refusal)
{
    const auto& system = calls.system();
    calls.moveFile = [&system, refusal](LPCSTR from, LPCSTR to) -> BOOL {
        const bool movesRewriteIn = EndsWith(from, "\\HOSTSTMP.TMP");
        const bool movesBack = EndsWith(from, "\\HOSTSOLD.TMP");
        if (movesRewriteIn || (movesBack && refusal == Refusal::kRewriteCannotMoveInNorBack)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        return system.moveFile(from, to);
    };
    calls.replaceFile = [&system, refusal](LPCSTR replaced, LPCSTR, LPCSTR backup, DWORD, LPVOID,
                                           LPVOID) -> BOOL {
        if (refusal == Refusal::kNothingMoved) {
            SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
            return FALSE;
        }
        if (!system.moveFileEx(replaced, backup, MOVEFILE_REPLACE_EXISTING))
            return FALSE;
        SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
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
        {"ReplaceFileMovesNothing", Refusal::kNothingMoved, false},
    };
    const bool windows95 = IsWindows95Family();
    test::SavedHostsFile saved;
    for (const auto& entry : kCases) {
        if (windows95 && entry.refusal == Refusal::kNothingMoved)
            continue;
        SCOPED_TRACE(entry.name);
        test::RemoveLeftovers();
        test::SetHostsText(kBefore);
        {
            test::KernelCalls calls(dll.get());
            ASSERT_TRUE(calls.ok());
            Refuse(calls, entry.refusal);

            EXPECT_EQ(insert("server"), 0);

            EXPECT_EQ(calls.Count("ReplaceFileA"), windows95 ? 0 : 1);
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
        // Its attributes cleared, then created.
        const std::vector<std::string> attributes = calls.CallsTo("SetFileAttributesA");
        const std::vector<std::string> creations = calls.CallsTo("CreateFileA");
        EXPECT_EQ(attributes.empty() ? "(none)" : attributes.front(), "SetFileAttributesA HOSTSTMP.TMP 80");
        // The hosts file is opened through CreateFileA too.
        EXPECT_NE(std::find(creations.begin(), creations.end(), "CreateFileA HOSTSTMP.TMP"), creations.end());
    }
}

}  // namespace
}  // namespace netprep
