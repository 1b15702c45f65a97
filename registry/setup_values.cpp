// The registry export: deleting one value under the machine key, as an
// uninstaller removes what its set-up recorded.
#include "frame/export_call.h"
#include "frame/handles.h"
#include "frame/registry.h"
#include "include/netprep.h"

namespace netprep {

namespace {

// Both forms of RegDBDeleteValue. The ANSI one passes a null subpath.
LONG OpenKeyPath(HKEY* key, const char* path) { return OpenSetupKey(key, path, nullptr); }
LONG OpenKeyPath(HKEY* key, const wchar_t* path) { return OpenSetupKey(key, path); }

template <typename Char>
int DeleteSetupValue(ExportCall& call, const Char* keyPath, const Char* valueName)
{
    if (keyPath == nullptr || valueName == nullptr)
        return call.Return(1, ERROR_INVALID_PARAMETER);
    if (!ValueNameFits(valueName))
        return call.Return(1, ERROR_FILENAME_EXCED_RANGE);
    UniqueKey key;
    const LONG openCode = OpenKeyPath(key.put(), keyPath);
    if (openCode != ERROR_SUCCESS)
        return call.Return(1, static_cast<DWORD>(openCode));
    return call.Return(1, static_cast<DWORD>(DeleteKeyValue(key.get(), valueName)));
}

}  // namespace

}  // namespace netprep

// Deletes one value under the machine key. Always 1: a key that cannot be
// opened, a missing value, a null argument, an over-long path and a value
// name over 16,383 characters are all left alone. The code is the only
// news: ERROR_SUCCESS when the value was deleted, else why not.
int NETPREP_API RegDBDeleteValue(const char* keyPath, const char* valueName)
{
    netprep::ExportCall call("RegDBDeleteValue", keyPath, valueName);
    return netprep::DeleteSetupValue(call, keyPath, valueName);
}

// As RegDBDeleteValue, with Unicode names. On Windows 95 a name that the
// ANSI code page cannot spell deletes nothing: 1 and
// ERROR_NO_UNICODE_TRANSLATION.
int NETPREP_API RegDBDeleteValueW(const wchar_t* keyPath, const wchar_t* valueName)
{
    netprep::ExportCall call("RegDBDeleteValueW", keyPath, valueName);
    return netprep::DeleteSetupValue(call, keyPath, valueName);
}
