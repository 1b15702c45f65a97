// Files and registry entries named in Unicode, for the tests of the W
// exports: names that the ANSI code page cannot spell can only be made and
// checked through the system's W functions.
#pragma once

#include <windows.h>

#include <string>

namespace netprep::test {

// A Windows path or name of the ANSI code page in UTF-16.
std::wstring Widen(const std::string& ansi);

// The test's scratch folder (ScratchDirectory) with a subfolder of this
// Unicode name, made afresh.
std::wstring ScratchSubfolder(const std::string& scratchName, const std::wstring& name);

void WriteFileBytes(const std::wstring& path, const std::string& bytes);
void RemoveFile(const std::wstring& path);

// Every path below is relative to HKEY_LOCAL_MACHINE.
void SetStringValue(const std::wstring& path, const wchar_t* name, const std::wstring& value);
bool ValueExists(const std::wstring& path, const wchar_t* name);

// Whether the ANSI code page is the one the Windows 95 expectations of
// these tests are written for (1252, Wine's for an English locale).
bool AnsiCodePageIs1252();

}  // namespace netprep::test
