/*
 * Puts wide text into the ANSI code page for Windows 95 and passes it to the system's W functions
 * on the NT family. AnsiText::Convert measures the text with WideStringLengthBounded, asks the
 * conversion for the size, fills a heap block, and then checks through ReadsBackAs that nothing
 * was replaced. Each Wide wrapper looks up its function again on every call and, when it is
 * missing, fails the way its system function fails, with ERROR_CALL_NOT_IMPLEMENTED.
 */
#include "frame/wide_text.h"

#include "frame/system_function.h"

namespace netprep {

namespace {

// Whether `ansi` reads back as exactly `text`, `cchText` characters. Where
// the code page has no character, the conversion puts in the default
// character ('?'), which it reports; but it also puts in a look-alike (an
// 'a' for an 'ā') without a word, and Windows 95 cannot be asked not to
// (WC_NO_BEST_FIT_CHARS came later). Reading the text back catches both.
bool ReadsBackAs(const char* ansi, const wchar_t* text, size_t cchText)
{
    // Room for cchText characters and the terminator that the conversion writes back.
    UniqueBlockOf<wchar_t> back(cchText + 1);
    if (!back)
        return false;
    const int cchBack = MultiByteToWideChar(CP_ACP, 0, ansi, -1, back.get(),
                                            static_cast<int>(cchText + 1));
    // A length of -1 counts the terminator, so an exact read-back gives cchText + 1. Any other
    // count, or 0 when the block is too small, means the text came back at another length.
    if (cchBack != static_cast<int>(cchText + 1))
        return false;
    for (size_t i = 0; i < cchText; ++i)
        if (back.get()[i] != text[i])
            return false;
    return true;
}

}  // namespace

size_t WideStringLengthBounded(const wchar_t* text, size_t cchMax)
{
    size_t cch = 0;
    // Never reads past text[cchMax - 1], so a text with no terminator is still measured within
    // bounds.
    while (cch < cchMax && text[cch] != L'\0')
        ++cch;
    return cch;
}

DWORD AnsiText::Convert(const wchar_t* text)
{
    // Cleared first, so a null text leaves get() null rather than showing an earlier conversion's
    // bytes.
    text_.reset();
    if (text == nullptr)
        return ERROR_SUCCESS;
    // The length, terminator included, must fit the int the conversion takes.
    constexpr size_t kMaxConverted = 0x3FFFFFFF;
    const size_t cchText = WideStringLengthBounded(text, kMaxConverted);
    // A text that reaches the bound is refused. Below it, cchText + 1 is at most 0x3FFFFFFF, which
    // fits the int.
    if (cchText == kMaxConverted)
        return ERROR_FILENAME_EXCED_RANGE;
    const int cchWithTerminator = static_cast<int>(cchText + 1);
    // With no buffer, the call returns the bytes needed, terminator included; a double-byte code
    // page may need two bytes for a character.
    const int cbNeeded =
        WideCharToMultiByte(CP_ACP, 0, text, cchWithTerminator, nullptr, 0, nullptr, nullptr);
    if (cbNeeded == 0)
        return GetLastError();
    if (!text_.Allocate(static_cast<size_t>(cbNeeded)))
        return ERROR_NOT_ENOUGH_MEMORY;
    BOOL usedDefault = FALSE;
    if (WideCharToMultiByte(CP_ACP, 0, text, cchWithTerminator, text_.get(), cbNeeded, nullptr,
                            &usedDefault) == 0)
        return GetLastError();
    if (usedDefault || !ReadsBackAs(text_.get(), text, cchText))
        return kNoAnsiSpelling;
    return ERROR_SUCCESS;
}

HANDLE WideCreateFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                      DWORD attributes)
{
    using Function = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                     HANDLE);
    // No null check on the path: it is passed through as given, with default security and no
    // template file.
    const auto function = FindSystemFunction<Function>("KERNEL32.DLL", "CreateFileW");
    if (function == nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return INVALID_HANDLE_VALUE;
    }
    return function(path, access, share, nullptr, disposition, attributes, nullptr);
}

LONG WideRegOpenKeyEx(HKEY parent, const wchar_t* path, REGSAM access, HKEY* key)
{
    using Function = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
    const auto function = FindSystemFunction<Function>("ADVAPI32.DLL", "RegOpenKeyExW");
    // The reserved argument is 0.
    return function != nullptr ? function(parent, path, 0, access, key) : ERROR_CALL_NOT_IMPLEMENTED;
}

LONG WideRegQueryValueEx(HKEY key, const wchar_t* valueName, DWORD* type, BYTE* data,
                         DWORD* cbData)
{
    using Function = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
    const auto function = FindSystemFunction<Function>("ADVAPI32.DLL", "RegQueryValueExW");
    return function != nullptr ? function(key, valueName, nullptr, type, data, cbData)
                               : ERROR_CALL_NOT_IMPLEMENTED;
}

LONG WideRegDeleteValue(HKEY key, const wchar_t* valueName)
{
    using Function = LONG(WINAPI*)(HKEY, LPCWSTR);
    const auto function = FindSystemFunction<Function>("ADVAPI32.DLL", "RegDeleteValueW");
    return function != nullptr ? function(key, valueName) : ERROR_CALL_NOT_IMPLEMENTED;
}

HWND WideFindWindow(const wchar_t* className, const wchar_t* title)
{
    using Function = HWND(WINAPI*)(LPCWSTR, LPCWSTR);
    const auto function = FindSystemFunction<Function>("USER32.DLL", "FindWindowW");
    if (function == nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    return function(className, title);
}

}  // namespace netprep
