#include "frame/registry.h"

#include "frame/bytes.h"
#include "frame/export_call.h"
#include "frame/handles.h"
#include "include/netprep.h"

namespace netprep {

namespace {

// Builds path[\subpath] in `joined` (kKeyPathSize bytes). False when the
// result would not fit; `joined` is then not to be used.
bool JoinKeyPath(char* joined, const char* path, const char* subpath)
{
    if (!CopyString(joined, kKeyPathSize, path))
        return false;
    return subpath == nullptr ||
           (AppendString(joined, kKeyPathSize, "\\") && AppendString(joined, kKeyPathSize, subpath));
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
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, joined, 0, kSetupKeyAccess, key);
    if (result != ERROR_SUCCESS)
        *key = nullptr;
    return result;
}

LONG OpenSubkeyByIndex(HKEY* key, const char* path, const char* subpath, DWORD index,
                       char* name)
{
    UniqueKey parent;
    if (OpenSetupKey(parent.put(), path, subpath) != ERROR_SUCCESS)
        return kEnumFailed;

    char subkeyName[kSubkeyNameSize];
    DWORD cchSubkeyName = kSubkeyNameSize;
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
    return RegEnumValueA(key.get(), index, name, cchName, nullptr, nullptr, nullptr, nullptr);
}

bool ValueNameFits(const char* valueName)
{
    if (valueName == nullptr)
        return true;
    size_t cch = 0;
    while (cch <= kMaxValueNameLength && valueName[cch] != '\0')
        ++cch;
    return cch <= kMaxValueNameLength;
}

LONG QueryKeyValue(HKEY key, const char* valueName, void* data, DWORD* cbData)
{
    if (!ValueNameFits(valueName))
        return ERROR_FILENAME_EXCED_RANGE;
    return RegQueryValueExA(key, valueName, nullptr, nullptr, static_cast<BYTE*>(data), cbData);
}

}  // namespace netprep

// Deletes one value under the machine key. Always 1: a key that cannot be
// opened, a missing value, a null argument, an over-long path and a value
// name over 16,383 characters are all left alone. The code is the only
// news: ERROR_SUCCESS when the value was deleted, else why not.
int NETPREP_API RegDBDeleteValue(const char* keyPath, const char* valueName)
{
    netprep::ExportCall call("RegDBDeleteValue", keyPath, valueName);
    if (keyPath == nullptr || valueName == nullptr)
        return call.Return(1, ERROR_INVALID_PARAMETER);
    if (!netprep::ValueNameFits(valueName))
        return call.Return(1, ERROR_FILENAME_EXCED_RANGE);
    netprep::UniqueKey key;
    const LONG openCode = netprep::OpenSetupKey(key.put(), keyPath, nullptr);
    if (openCode != ERROR_SUCCESS)
        return call.Return(1, static_cast<DWORD>(openCode));
    return call.Return(1, static_cast<DWORD>(RegDeleteValueA(key.get(), valueName)));
}
