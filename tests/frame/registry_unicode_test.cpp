// RegDBDeleteValueW through the finished DLL, with key and value names that
// the ANSI code page 1252 cannot spell. The NT family deletes the value so
// named; Windows 95 deletes nothing, not even the value that a '?' in place
// of each such character would name, and says why.
#include "frame/platform_family.h"
#include "tests/support/last_error.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace netprep {
namespace {

using test::CallPlanted;
using test::Outcome;

using DeleteValueW = int(__cdecl*)(const wchar_t*, const wchar_t*);

std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Each character above U+00FF as '?', as a lossy conversion to 1252 gives.
std::wstring WithQuestionMarks(std::wstring text)
{
    for (wchar_t& c : text)
        if (c > 0xFF)
            c = L'?';
    return text;
}

class RegistryUnicode : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dll_.loaded()) << dll_.error();
        deleteValue_ = dll_.Export<DeleteValueW>("RegDBDeleteValueW");
        ASSERT_NE(deleteValue_, nullptr);
    }

    const test::NetprepDll dll_;
    DeleteValueW deleteValue_ = nullptr;
};

TEST_F(RegistryUnicode, DeletesAValueOfAnyNameUnderAKeyOfAnyName)
{
    if (IsWindows95Family() && !test::AnsiCodePageIs1252())
        GTEST_SKIP() << "the Windows 95 rows are written for code page 1252, not " << GetACP();
    const bool win95 = IsWindows95Family();
    const test::ScratchKey scratch(TestName());
    const std::wstring root = test::Widen(scratch.path());
    const struct {
        const char* name;
        const wchar_t* subkey;
        const wchar_t* valueName;
        bool inCodePage;
        // The value name a conversion that put in look-alikes would give;
        // null: the one with '?' in place of each character 1252 lacks.
        const wchar_t* lookAlike;
    } cases[] = {
        {"Japanese value", L"Setup", L"インストール先", false, nullptr},
        {"Greek key", L"Ρυθμίσεις", L"LegacyPath", false, nullptr},
        {"emoji in both", L"Setup 😀", L"Path 😀", false, nullptr},
        {"a macron, which 1252 has only a look-alike for", L"Setup", L"Pāth", false, L"Path"},
        {"Latin-1 in both", L"Configuración", L"Ruta de instalación", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring key = root + L"\\" + c.subkey;
        const std::wstring decoyKey = root + L"\\" + WithQuestionMarks(c.subkey);
        const std::wstring decoyName =
            c.lookAlike != nullptr ? c.lookAlike : WithQuestionMarks(c.valueName);
        test::SetStringValue(key, c.valueName, L"1.0");
        // Where the names hold characters 1252 lacks, a value that the
        // names turned lossy would reach (by '?'s or look-alikes); it must
        // stay.
        const bool decoy = decoyKey != key || decoyName != c.valueName;
        if (decoy)
            test::SetStringValue(decoyKey, decoyName.c_str(), L"1.0");

        if (win95 && !c.inCodePage) {
            EXPECT_EQ(CallPlanted(deleteValue_, key.c_str(), c.valueName),
                      (Outcome{1, ERROR_NO_UNICODE_TRANSLATION}));
            EXPECT_TRUE(test::ValueExists(key, c.valueName));
        } else {
            EXPECT_EQ(CallPlanted(deleteValue_, key.c_str(), c.valueName),
                      (Outcome{1, ERROR_SUCCESS}));
            EXPECT_FALSE(test::ValueExists(key, c.valueName));
            EXPECT_EQ(CallPlanted(deleteValue_, key.c_str(), c.valueName),
                      (Outcome{1, ERROR_FILE_NOT_FOUND}))
                << "gone";
        }
        if (decoy) {
            EXPECT_TRUE(test::ValueExists(decoyKey, decoyName.c_str()));
        }
    }
}

TEST_F(RegistryUnicode, RefusesWhatTheAnsiFormRefuses)
{
    const test::ScratchKey scratch(TestName());
    const std::wstring key = test::Widen(scratch.path());
    const std::wstring longestPath = key + L"\\" + std::wstring(254 - key.size(), L'k');
    const std::wstring longPath = longestPath + L"k";
    const std::wstring longestName(16383, L'v');
    const std::wstring longName(16384, L'v');
    const struct {
        const char* name;
        const wchar_t* keyPath;
        const wchar_t* valueName;
        Outcome outcome;
    } cases[] = {
        {"a null key path", nullptr, L"Present", {1, ERROR_INVALID_PARAMETER}},
        {"a null value name", key.c_str(), nullptr, {1, ERROR_INVALID_PARAMETER}},
        // 255 characters are opened: the key is not there.
        {"a path of 255 characters", longestPath.c_str(), L"Present", {1, ERROR_FILE_NOT_FOUND}},
        {"a path over 255 characters", longPath.c_str(), L"Present",
         {1, ERROR_FILENAME_EXCED_RANGE}},
        {"a value name of 16,383 characters", key.c_str(), longestName.c_str(),
         {1, ERROR_FILE_NOT_FOUND}},
        {"a value name over 16,383 characters", key.c_str(), longName.c_str(),
         {1, ERROR_FILENAME_EXCED_RANGE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SetStringValue(key, L"Present", L"1.0");
        EXPECT_EQ(CallPlanted(deleteValue_, c.keyPath, c.valueName), c.outcome);
        EXPECT_TRUE(test::ValueExists(key, L"Present"));
    }
}

}  // namespace
}  // namespace netprep
