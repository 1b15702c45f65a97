/*
 * Opens and reads keys under HKEY_LOCAL_MACHINE with read and write access, in ANSI and Unicode
 * forms. The ANSI open first joins path and subpath in a fixed buffer. On the Windows 95 family,
 * each Unicode form converts its text to ANSI and hands it to the ANSI form; on the NT family it
 * calls the wide wrappers. The Unicode query converts string data to the ANSI code page, so
 * callers see what the A function gives.
 */
#include "frame/registry.h"

#include "frame/bytes.h"
#include "frame/heap_block.h"
#include "frame/handles.h"
#include "frame/platform_family.h"
#include "frame/wide_text.h"

namespace netprep {

namespace {

// Builds path[\subpath] in `joined` (kKeyPathSize bytes). False when the
// result would not fit; `joined` is then not to be used.
bool JoinKeyPath(char* joined, const char* path, const char* subpath)
{
    if (!CopyString(joined, kKeyPathSize, path))
        return false;
    // With a null subpath, the copied path is the result. Otherwise the separator and the subpath
    // are appended, and either append fails when the buffer would overflow.
    return subpath == nullptr ||
           (AppendString(joined, kKeyPathSize, "\\") && AppendString(joined, kKeyPathSize, subpath));
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

LONG OpenSetupKey(HKEY* key, const char* path, const char* subpath)
{
    *key = nullptr;
    if (path == nullptr)
        return ERROR_INVALID_PARAMETER;
    char joined[kKeyPathSize];
    if (!JoinKeyPath(joined, path, subpath))
        return ERROR_FILENAME_EXCED_RANGE;
    // *key is set to null on any failure, so callers can rely on it whatever the call left there.
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, joined, 0, kSetupKeyAccess, key);
    if (result != ERROR_SUCCESS)
        *key = nullptr;
    return result;
}

LONG OpenSetupKey(HKEY* key, const wchar_t* path)
{
    *key = nullptr;
    if (path == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Refused before any conversion: a bounded length of kKeyPathSize or more means at least 256
    // characters, past the 255 a path holds.
    if (WideStringLengthBounded(path, kKeyPathSize) >= kKeyPathSize)
        return ERROR_FILENAME_EXCED_RANGE;
    if (IsWindows95Family()) {
        AnsiText ansiPath;
        const DWORD code = ansiPath.Convert(path);
        if (code != ERROR_SUCCESS)
            return static_cast<LONG>(code);
        // The ANSI open checks the length again, now in bytes, so a multibyte spelling can fail
        // even when its characters fit.
        return OpenSetupKey(key, ansiPath.get(), nullptr);
    }
    LONG result = WideRegOpenKeyEx(HKEY_LOCAL_MACHINE, path, kSetupKeyAccess, key);
    if (result != ERROR_SUCCESS)
        *key = nullptr;
    return result;
}

LONG OpenSubkeyByIndex(HKEY* key, const char* path, const char* subpath, DWORD index,
                       char* name)
{
    UniqueKey parent;
    // UniqueKey closes the parent on every return. A failed open gives kEnumFailed, not the
    // registry's code.
    if (OpenSetupKey(parent.put(), path, subpath) != ERROR_SUCCESS)
        return kEnumFailed;

    char subkeyName[kSubkeyNameSize];
    // Counted in characters with the terminator on entry. On success, RegEnumKeyExA leaves the
    // name's length without it.
    DWORD cchSubkeyName = kSubkeyNameSize;
    // Every enumeration failure becomes kEnumFailed, ERROR_NO_MORE_ITEMS past the last subkey
    // included.
    if (RegEnumKeyExA(parent.get(), index, subkeyName, &cchSubkeyName, nullptr, nullptr,
                      nullptr, nullptr) != ERROR_SUCCESS)
        return kEnumFailed;

    // The subkey is opened by its full path, so path, subpath, name and both
    // separators must fit one joined path; OpenSetupKey refuses one that
    // does not.
    char parentPath[kKeyPathSize];
    if (!JoinKeyPath(parentPath, path, subpath))
        return kEnumFailed;
    LONG result = OpenSetupKey(key, parentPath, subkeyName);
    if (name != nullptr && result == ERROR_SUCCESS)
        CopyBytes(name, subkeyName, cchSubkeyName + 1);
    return result;
}

LONG EnumValueNameByIndex(const char* path, const char* subpath, char* name, DWORD* cchName,
                          DWORD index)
{
    UniqueKey key;
    if (OpenSetupKey(key.put(), path, subpath) != ERROR_SUCCESS)
        return kEnumFailed;
    // The key is closed after the enumeration, and the enumeration's code is returned unchanged.
    return RegEnumValueA(key.get(), index, name, cchName, nullptr, nullptr, nullptr, nullptr);
}

bool ValueNameFits(const char* valueName)
{
    if (valueName == nullptr)
        return true;
    size_t cch = 0;
    // Counts at most kMaxValueNameLength + 1 characters, so a long name is not walked to its end.
    // Reaching that count means the name is too long.
    while (cch <= kMaxValueNameLength && valueName[cch] != '\0')
        ++cch;
    return cch <= kMaxValueNameLength;
}

bool ValueNameFits(const wchar_t* valueName)
{
    return valueName == nullptr ||
           WideStringLengthBounded(valueName, kMaxValueNameLength + 1) <= kMaxValueNameLength;
}

LONG QueryKeyValue(HKEY key, const char* valueName, void* data, DWORD* cbData)
{
    if (!ValueNameFits(valueName))
        return ERROR_FILENAME_EXCED_RANGE;
    return RegQueryValueExA(key, valueName, nullptr, nullptr, static_cast<BYTE*>(data), cbData);
}

LONG QueryKeyValue(HKEY key, const wchar_t* valueName, void* data, DWORD* cbData)
{
    if (!ValueNameFits(valueName))
        return ERROR_FILENAME_EXCED_RANGE;
    if (IsWindows95Family()) {
        AnsiText ansiName;
        const DWORD code = ansiName.Convert(valueName);
        if (code != ERROR_SUCCESS)
            return static_cast<LONG>(code);
        return QueryKeyValue(key, ansiName.get(), data, cbData);
    }
    // The data as stored: a string takes two bytes a character, so it is
    // read into twice the room the caller has, and whatever does not fit
    // there would not fit the caller's buffer in the code page either.
    const DWORD cbCapacity = *cbData;
    // For example, a caller's 100 bytes give room for 200 stored bytes, which is 100 wide
    // characters.
    DWORD cbStored = 2 * cbCapacity;
    UniqueBlockOf<BYTE> stored(cbStored);
    if (!stored)
        return ERROR_NOT_ENOUGH_MEMORY;
    DWORD type = REG_NONE;
    // cbStored goes in as the room and comes back as the stored size. Any failing code of the
    // query is returned as it is.
    const LONG queryCode = WideRegQueryValueEx(key, valueName, &type, stored.get(), &cbStored);
    if (queryCode != ERROR_SUCCESS)
        return queryCode;
    // Data that is not a string is copied byte for byte. It is checked against the caller's own
    // capacity, not the doubled room.
    if (!IsStringType(type)) {
        if (cbStored > cbCapacity)
            return ERROR_MORE_DATA;
        CopyBytes(data, stored.get(), cbStored);
        *cbData = cbStored;
        return ERROR_SUCCESS;
    }
    // A string in the code page, as the A function gives it, its
    // terminator (when stored) included.
    const int cchStored = static_cast<int>(cbStored / sizeof(wchar_t));
    if (cchStored == 0) {
        *cbData = 0;
        return ERROR_SUCCESS;
    }
    const auto* text = reinterpret_cast<const wchar_t*>(stored.get());
    // This first call, with no buffer, measures the converted size, including the terminator when
    // one was stored. A zero result means the conversion failed, and its last-error code is
    // returned.
    const int cbAnsi = WideCharToMultiByte(CP_ACP, 0, text, cchStored, nullptr, 0, nullptr, nullptr);
    if (cbAnsi == 0)
        return static_cast<LONG>(GetLastError());
    if (static_cast<DWORD>(cbAnsi) > cbCapacity)
        return ERROR_MORE_DATA;
    // The measured count is passed as the output size, and the check above keeps it within the
    // caller's capacity.
    WideCharToMultiByte(CP_ACP, 0, text, cchStored, static_cast<char*>(data), cbAnsi, nullptr,
                        nullptr);
    *cbData = static_cast<DWORD>(cbAnsi);
    return ERROR_SUCCESS;
}

LONG DeleteKeyValue(HKEY key, const char* valueName) { return RegDeleteValueA(key, valueName); }

LONG DeleteKeyValue(HKEY key, const wchar_t* valueName)
{
    if (IsWindows95Family()) {
        AnsiText ansiName;
        const DWORD code = ansiName.Convert(valueName);
        if (code != ERROR_SUCCESS)
            return static_cast<LONG>(code);
        // The converted name goes straight to RegDeleteValueA.
        return RegDeleteValueA(key, ansiName.get());
    }
    return WideRegDeleteValue(key, valueName);
}

}  // namespace netprep
