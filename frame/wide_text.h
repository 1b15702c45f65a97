// Unicode text given to the W exports. On the Windows NT family it goes to
// the system's W functions, which are looked up at run time: Windows 95
// exports most of them only as stubs that fail, and the DLL imports only
// what both families export. On Windows 95 it is converted to the ANSI code
// page and goes to the A functions; a text that the code page cannot spell
// is refused rather than passed on with a '?' or a look-alike in its place.
#pragma once

#include "frame/handles.h"
#include "frame/heap_block.h"

#include <windows.h>

namespace netprep {

// Left by a W export on Windows 95 for a text that the ANSI code page cannot
// spell (a Japanese file name where the code page is 1252, an emoji).
constexpr DWORD kNoAnsiSpelling = ERROR_NO_UNICODE_TRANSLATION;

// Characters before the terminator, reading no further than `cchMax`:
// `cchMax` when there is no terminator among them.
size_t WideStringLengthBounded(const wchar_t* text, size_t cchMax);


// A wide text in the ANSI code page, held on the process heap.
class AnsiText {
public:
    // Converts `text`; a null text stays null. Returns ERROR_SUCCESS, or
    // why not: kNoAnsiSpelling when a character has no exact spelling in
    // the code page, or the system's code. get() is then not to be used.
    DWORD Convert(const wchar_t* text);
    const char* get() const { return text_.get(); }

private:
    UniqueBlock text_;
};

// The system's W functions of the same names and arguments, for the NT
// family only. Each answers as its system function does; should the
// function be missing, as a failure with ERROR_CALL_NOT_IMPLEMENTED.
HANDLE WideCreateFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                      DWORD attributes);
LONG WideRegOpenKeyEx(HKEY parent, const wchar_t* path, REGSAM access, HKEY* key);
LONG WideRegQueryValueEx(HKEY key, const wchar_t* valueName, DWORD* type, BYTE* data,
                         DWORD* cbData);
LONG WideRegDeleteValue(HKEY key, const wchar_t* valueName);
HWND WideFindWindow(const wchar_t* className, const wchar_t* title);

}  // namespace netprep
