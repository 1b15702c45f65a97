/*
 * Makes and checks files, folders and HKEY_LOCAL_MACHINE string values under Unicode names through
 * the system's W functions, with Widen turning ANSI-code-page text into UTF-16 for them. The
 * makers report failures as gtest expectations, not as return values.
 */
#include "tests/support/unicode.h"

#include "tests/support/files.h"

#include <gtest/gtest.h>

namespace netprep::test {

std::wstring Widen(const std::string& ansi)
{
    // MultiByteToWideChar fails on a zero length rather than counting no characters.
    if (ansi.empty())
        return std::wstring();
    // With no output buffer this pass only counts UTF-16 units, and the explicit length leaves the
    // terminator out, so "1.0" gives 3 and the string is sized exactly.
    const int cch =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(cch), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), cch);
    return wide;
}

std::wstring ScratchSubfolder(const std::string& scratchName, const std::wstring& name)
{
    const std::wstring folder = Widen(ScratchDirectory(scratchName)) + L"\\" + name;
    // Left from an earlier run: its one file goes first.
    DeleteFileW((folder + L"\\version.txt").c_str());
    // RemoveDirectoryW only removes an empty folder, hence the file first; both failures are
    // ignored, so a first run goes straight to the create.
    RemoveDirectoryW(folder.c_str());
    EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    return folder;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD cbWritten = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &cbWritten, nullptr));
    CloseHandle(file);
}

void RemoveFile(const std::wstring& path) { DeleteFileW(path.c_str()); }

void SetStringValue(const std::wstring& path, const wchar_t* name, const std::wstring& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts the zero terminator and is in bytes: "3.0" is (3 + 1) * 2 = 8.
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

bool ValueExists(const std::wstring& path, const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const LONG code = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return code == ERROR_SUCCESS;
}

bool AnsiCodePageIs1252() { return GetACP() == 1252; }

}  // namespace netprep::test
