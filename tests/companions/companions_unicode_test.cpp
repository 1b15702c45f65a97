// IsControlPanelOpenW and CloseControlPanelW through the finished DLL,
// against folder windows of the stand-in companion program whose titles
// the ANSI code page 1252 cannot spell. Beside each stands a folder window
// titled as a lossy conversion would spell it, which must never be closed.
#include "frame/platform_family.h"
#include "tests/companions/companion_program.h"
#include "tests/support/last_error.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace netprep {
namespace {

using test::CompanionProgram;
using test::CompanionWindow;
using test::Outcome;
using Records = std::vector<std::string>;
using FolderProc = int(__cdecl*)(const wchar_t*);

// Each test's name selects its own scratch folder for the companion's log.
std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Both exports from the finished DLL, with no folder window open before.
class CompanionUnicode : public testing::Test {
protected:
    // An already open folder window would be found in place of the companion's and throw off every
    // expected result.
    void SetUp() override
    {
        ASSERT_EQ(FindWindowA("CabinetWClass", nullptr), nullptr) << "stray folder window";
        ASSERT_TRUE(dll_.loaded()) << dll_.error();
        isOpen = dll_.Export<FolderProc>("IsControlPanelOpenW");
        close = dll_.Export<FolderProc>("CloseControlPanelW");
        ASSERT_NE(isOpen, nullptr);
        ASSERT_NE(close, nullptr);
    }

    FolderProc isOpen = nullptr;
    FolderProc close = nullptr;

private:
    // Holds the DLL for the fixture's life; isOpen and close point into it.
    const test::NetprepDll dll_;
};

TEST_F(CompanionUnicode, AFolderWindowOfAnyTitleIsFoundAndClosed)
{
    // The lossy titles assume code page 1252; on a Windows 95 family system with another ANSI code
    // page they would spell differently.
    if (IsWindows95Family() && !test::AnsiCodePageIs1252())
        GTEST_SKIP() << "the Windows 95 rows are written for code page 1252, not " << GetACP();
    const bool win95 = IsWindows95Family();

    const struct {
        const char* name;
        const char* title;       // UTF-8, for the stand-in
        const wchar_t* wide;     // the same, for the exports
        const char* lossyTitle;  // 1252's '?' for each character it lacks
        // Only the Latin-1 row fits 1252, so it has no lossy copy beside it.
        bool inCodePage;
    } cases[] = {
        {"Japanese", "コントロール パネル", L"コントロール パネル", "?????? ???", false},
        {"Greek", "Πίνακας Ελέγχου", L"Πίνακας Ελέγχου", "??????? ???????", false},
        {"an emoji", "Setup 😀", L"Setup 😀", "Setup ??", false},
        {"Latin-1", "Panneau de configuration é", L"Panneau de configuration é", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The real title is always window 0 and its lossy copy window 1, so "close 0" shows the
        // right one was closed.
        std::vector<CompanionWindow> windows = {{"CabinetWClass", c.title}};
        if (c.lossyTitle != nullptr)
            windows.push_back({"CabinetWClass", c.lossyTitle});
        CompanionProgram companion(TestName(), windows);
        ASSERT_TRUE(companion.ready());

        // On Windows 95 the wide title must become ANSI; a title outside the code page fails with
        // ERROR_NO_UNICODE_TRANSLATION instead of matching the '?' copy.
        if (win95 && !c.inCodePage) {
            EXPECT_EQ(test::CallPlanted(isOpen, c.wide), (Outcome{0, ERROR_NO_UNICODE_TRANSLATION}));
            EXPECT_EQ(test::CallPlanted(close, c.wide), (Outcome{0, ERROR_NO_UNICODE_TRANSLATION}));
            EXPECT_EQ(companion.Records(), Records{}) << "no window is asked to close";
            continue;
        }
        EXPECT_EQ(test::CallPlanted(isOpen, c.wide), (Outcome{1, ERROR_SUCCESS}));
        EXPECT_EQ(test::CallPlanted(close, c.wide), (Outcome{1, ERROR_SUCCESS}));
        EXPECT_EQ(companion.Records(), Records{"close 0"}) << "only the window of that title";
        // After the close the window is gone: the probe answers 0 with success, the close 0 with
        // no window.
        EXPECT_EQ(test::CallPlanted(isOpen, c.wide), (Outcome{0, ERROR_SUCCESS}));
        EXPECT_EQ(test::CallPlanted(close, c.wide), (Outcome{0, ERROR_INVALID_WINDOW_HANDLE}));
    }
}

TEST_F(CompanionUnicode, ANullTitleMeansAnyFolderWindow)
{
    // With no folder window open, a null title finds nothing.
    EXPECT_EQ(test::CallPlanted(isOpen, nullptr), (Outcome{0, ERROR_SUCCESS}));
    EXPECT_EQ(test::CallPlanted(close, nullptr), (Outcome{0, ERROR_INVALID_WINDOW_HANDLE}));
    // A Greek title shows that null means any folder window, not only one the code page can spell.
    CompanionProgram companion(TestName(), {{"CabinetWClass", "Ελληνικά"}});
    ASSERT_TRUE(companion.ready());
    EXPECT_EQ(test::CallPlanted(isOpen, nullptr), (Outcome{1, ERROR_SUCCESS}));
    EXPECT_EQ(test::CallPlanted(close, nullptr), (Outcome{1, ERROR_SUCCESS}));
    EXPECT_EQ(companion.Records(), Records{"close 0"});
}

}  // namespace
}  // namespace netprep
