// A support log whose path someone has made a link to another file: the
// finished DLL writes through neither a hard link nor a symbolic link, and
// the call answers as it would without the log.
//
// The hard link is real: Wine makes it (CreateHardLinkA) and counts its
// names as Windows does. The symbolic link is not: Wine 8 follows a Unix
// link in the prefix's drive without reporting a reparse point, and its
// CreateSymbolicLinkA answers TRUE and makes nothing (both measured). So
// Windows' rule for a symbolic link is played through the DLL's imports:
// opened with FILE_FLAG_OPEN_REPARSE_POINT the link itself opens and shows
// FILE_ATTRIBUTE_REPARSE_POINT; opened without it, its target opens, and
// OPEN_ALWAYS creates a missing target.
#include "tests/support/files.h"
#include "tests/support/last_error.h"
#include "tests/support/message_boxes.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/support_log.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

namespace netprep {
namespace {

using test::CallPlanted;
using test::Outcome;
using test::PatchImport;

// The symbolic link the DLL's imports show: `link` stands for a link to
// `target`. One at a time.
struct SymbolicLink {
    std::string link;
    std::string target;
    HANDLE openedAsLink = INVALID_HANDLE_VALUE;
    decltype(&CreateFileA) createFile = nullptr;
    decltype(&GetFileInformationByHandle) getInformation = nullptr;
};
SymbolicLink* g_link = nullptr;

HANDLE WINAPI CreateFileThroughLink(LPCSTR path, DWORD access, DWORD share,
                                    LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                    HANDLE templateFile)
{
    if (path == nullptr || lstrcmpiA(path, g_link->link.c_str()) != 0)
        return g_link->createFile(path, access, share, security, disposition, flags, templateFile);
    if ((flags & FILE_FLAG_OPEN_REPARSE_POINT) == 0)
        return g_link->createFile(g_link->target.c_str(), access, share, security, disposition,
                                  flags, templateFile);
    const HANDLE link =
        g_link->createFile(path, access, share, security, OPEN_EXISTING, flags, templateFile);
    g_link->openedAsLink = link;
    return link;
}

BOOL WINAPI GetInformationThroughLink(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information)
{
    const BOOL got = g_link->getInformation(file, information);
    if (got && file == g_link->openedAsLink)
        information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return got;
}

// Puts the model in the DLL's import table while it lives.
class SymbolicLinkImports {
public:
    SymbolicLinkImports(HMODULE dll, SymbolicLink* link) : dll_(dll)
    {
        g_link = link;
        link->createFile = reinterpret_cast<decltype(&CreateFileA)>(PatchImport(
            dll, "KERNEL32.dll", "CreateFileA", reinterpret_cast<void*>(&CreateFileThroughLink)));
        link->getInformation = reinterpret_cast<decltype(&GetFileInformationByHandle)>(
            PatchImport(dll, "KERNEL32.dll", "GetFileInformationByHandle",
                        reinterpret_cast<void*>(&GetInformationThroughLink)));
        ok_ = link->createFile != nullptr && link->getInformation != nullptr;
    }
    ~SymbolicLinkImports()
    {
        if (g_link->createFile != nullptr)
            PatchImport(dll_, "KERNEL32.dll", "CreateFileA", reinterpret_cast<void*>(g_link->createFile));
        if (g_link->getInformation != nullptr)
            PatchImport(dll_, "KERNEL32.dll", "GetFileInformationByHandle",
                        reinterpret_cast<void*>(g_link->getInformation));
        g_link = nullptr;
    }
    SymbolicLinkImports(const SymbolicLinkImports&) = delete;
    SymbolicLinkImports& operator=(const SymbolicLinkImports&) = delete;

    bool ok() const { return ok_; }

private:
    HMODULE dll_;
    bool ok_ = false;
};

std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Reparse points came with Windows 2000; the DLL does not ask an older
// system about them, and there is no symbolic link there to follow.
bool SystemHasReparsePoints() { return LOBYTE(LOWORD(GetVersion())) >= 5; }

TEST(SupportLogLinks, TheLogIsNotWrittenThroughALink)
{
    const test::NetprepDll dll;
    ASSERT_TRUE(dll.loaded()) << dll.error();
    const auto deleteValue = dll.Export<int(__cdecl*)(const char*, const char*)>("RegDBDeleteValue");
    ASSERT_NE(deleteValue, nullptr);
    const std::string folder = test::ScratchDirectory(TestName());
    const std::string target = folder + "\\planters-choice.txt";
    const std::string kTargetText = "a file the planter wants written\r\n";
    const std::string kLinkData = "link";

    enum class Link { None, Hard, Symbolic, SymbolicToNoFile };
    const struct {
        const char* name;
        Link link;
        bool writesLog;
    } cases[] = {
        // The test's own control: a log of its own is written.
        {"a file of its own", Link::None, true},
        {"a hard link to another file", Link::Hard, false},
        {"a symbolic link to another file", Link::Symbolic, false},
        {"a symbolic link to a file not there yet", Link::SymbolicToNoFile, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool symbolic = c.link == Link::Symbolic || c.link == Link::SymbolicToNoFile;
        if (symbolic && !SystemHasReparsePoints()) {
            // Not gtest's skip mark: the hard link's row has run and counts.
            std::cout << "not run here: " << c.name << " (no reparse points before Windows 2000)\n";
            continue;
        }
        test::RemoveFile(target);
        if (c.link != Link::SymbolicToNoFile)
            test::WriteFileBytes(target, kTargetText);
        test::SupportLogFile log(folder + "\\netprep.log");
        SymbolicLink model{log.path(), target};
        if (c.link == Link::Hard) {
            ASSERT_TRUE(CreateHardLinkA(log.path().c_str(), target.c_str(), nullptr))
                << GetLastError();
        }
        if (symbolic)
            test::WriteFileBytes(log.path(), kLinkData);
        {
            std::unique_ptr<SymbolicLinkImports> imports;
            if (symbolic) {
                imports = std::make_unique<SymbolicLinkImports>(dll.get(), &model);
                ASSERT_TRUE(imports->ok());
            }
            EXPECT_EQ(CallPlanted(deleteValue, "SOFTWARE\\netprep-tests\\no such key", "v"),
                      (Outcome{1, ERROR_FILE_NOT_FOUND}))
                << "the log changes no result and no code";
        }

        if (c.writesLog) {
            ASSERT_EQ(log.Lines().size(), 1u) << log.Text();
            EXPECT_NE(log.Text().find("RegDBDeleteValue("), std::string::npos);
        }
        if (c.link == Link::SymbolicToNoFile) {
            EXPECT_FALSE(test::FileExists(target)) << "the link's target was created";
        } else if (c.link != Link::None) {
            EXPECT_EQ(test::ReadFileBytes(target), kTargetText) << "written through the link";
        }
        if (symbolic) {
            EXPECT_EQ(test::ReadFileBytes(log.path()), kLinkData) << "the link itself was written";
        }
    }
    test::RemoveFile(target);
}

}  // namespace
}  // namespace netprep
