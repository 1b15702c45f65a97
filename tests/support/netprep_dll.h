// The netprep.dll under test, loaded the way an installation script loads
// it. The owner frees the module on every path out of a test, including an
// assertion that ends the test early, so a later test never meets a module
// left loaded with its state.
//
// This is the one place that names the file. For the 64-bit tests it is the
// DLL their own build tree makes; for the 32-bit tests it is the shipped
// build/i686/bin/netprep.dll itself, which their tree does not rebuild.
// No test framework here: the benchmark links this too.
#pragma once

#include <windows.h>

#include <string>

namespace netprep::test {

// The Windows path of the netprep.dll that the tests load.
const std::string& NetprepDllPath();

class NetprepDll {
public:
    // `flags` as for LoadLibraryExA: 0 loads it to run,
    // LOAD_LIBRARY_AS_DATAFILE to read its resources.
    explicit NetprepDll(DWORD flags = 0);
    // Another build of it, by its Windows path.
    NetprepDll(const std::string& path, DWORD flags);
    ~NetprepDll();
    NetprepDll(const NetprepDll&) = delete;
    NetprepDll& operator=(const NetprepDll&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // GetLastError of a load that failed.
    DWORD error() const { return error_; }
    HMODULE get() const { return module_; }

    // The export `name` as a function of type F; null when it is missing.
    template <typename F>
    F Export(const char* name) const
    {
        return module_ != nullptr ? reinterpret_cast<F>(GetProcAddress(module_, name)) : nullptr;
    }

private:
    HMODULE module_ = nullptr;
    DWORD error_ = 0;
};

}  // namespace netprep::test
