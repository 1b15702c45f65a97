/*
 * Loads the netprep.dll named by the generated kNetprepDllPath, keeps the load's error code when
 * it fails, and frees the module when its owner goes.
 */
#include "tests/support/netprep_dll.h"

// kNetprepDllPath, written by CMake from NETPREP_DLL_UNDER_TEST.
#include "netprep_dll_path.h"

namespace netprep::test {

const std::string& NetprepDllPath()
{
    static const std::string path = kNetprepDllPath;
    return path;
}

NetprepDll::NetprepDll(DWORD flags) : NetprepDll(NetprepDllPath(), flags) {}

NetprepDll::NetprepDll(const std::string& path, DWORD flags)
{
    module_ = LoadLibraryExA(path.c_str(), nullptr, flags);
    // Read at once, before any other call can change it.
    if (module_ == nullptr)
        error_ = GetLastError();
}

NetprepDll::~NetprepDll()
{
    if (module_ != nullptr)
        FreeLibrary(module_);
}

}  // namespace netprep::test
