#include "tests/hosts/kernel_calls.h"

#include "tests/support/message_boxes.h"

#include <cstdio>
#include <cstring>

namespace netprep::test {

namespace {

KernelCalls* g_calls = nullptr;
KernelCalls::System* g_system = nullptr;

std::string LastPart(LPCSTR path)
{
    if (path == nullptr)
        return "(null)";
    const char* separator = strrchr(path, '\\');
    return separator != nullptr ? separator + 1 : path;
}

std::string Text(LPCSTR text) { return text != nullptr ? text : "(null)"; }

HANDLE WINAPI CatchCreateMutex(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCSTR name)
{
    g_calls->calls.push_back("CreateMutexA " + Text(name));
    return g_calls->createMutex ? g_calls->createMutex(security, owned, name)
                                : g_system->createMutex(security, owned, name);
}

HANDLE WINAPI CatchOpenMutex(DWORD access, BOOL inherit, LPCSTR name)
{
    char hex[16];
    snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(access));
    g_calls->calls.push_back("OpenMutexA " + std::string(hex) + " " + Text(name));
    return g_calls->openMutex ? g_calls->openMutex(access, inherit, name)
                              : g_system->openMutex(access, inherit, name);
}

HANDLE WINAPI CatchCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile)
{
    g_calls->calls.push_back("CreateFileA " + LastPart(path));
    return g_calls->createFile
               ? g_calls->createFile(path, access, share, security, disposition, flags, templateFile)
               : g_system->createFile(path, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI CatchMoveFile(LPCSTR from, LPCSTR to)
{
    g_calls->calls.push_back("MoveFileA " + LastPart(from) + " " + LastPart(to));
    return g_calls->moveFile ? g_calls->moveFile(from, to) : g_system->moveFile(from, to);
}

BOOL WINAPI CatchSetFileAttributes(LPCSTR path, DWORD attributes)
{
    char hex[16];
    snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(attributes));
    g_calls->calls.push_back("SetFileAttributesA " + LastPart(path) + " " + hex);
    return g_system->setFileAttributes(path, attributes);
}

BOOL WINAPI CatchReplaceFile(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags,
                             LPVOID exclude, LPVOID reserved)
{
    g_calls->calls.push_back("ReplaceFileA " + LastPart(replaced) + " " + LastPart(replacement) + " " +
                             LastPart(backup));
    return g_calls->replaceFile
               ? g_calls->replaceFile(replaced, replacement, backup, flags, exclude, reserved)
               : g_system->replaceFile(replaced, replacement, backup, flags, exclude, reserved);
}

BOOL WINAPI CatchMoveFileEx(LPCSTR from, LPCSTR to, DWORD flags)
{
    char hex[16];
    snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(flags));
    g_calls->calls.push_back("MoveFileExA " + LastPart(from) + " " + LastPart(to) + " " + hex);
    return g_calls->moveFileEx ? g_calls->moveFileEx(from, to, flags) : g_system->moveFileEx(from, to, flags);
}

FARPROC WINAPI CatchGetProcAddress(HMODULE module, LPCSTR name)
{
    const FARPROC found = g_system->getProcAddress(module, name);
    if (found == nullptr || IS_INTRESOURCE(name))
        return found;
    if (strcmp(name, "ReplaceFileA") == 0) {
        g_calls->calls.push_back("GetProcAddress ReplaceFileA");
        if (g_calls->withoutReplaceFile) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        g_system->replaceFile = reinterpret_cast<decltype(g_system->replaceFile)>(found);
        return reinterpret_cast<FARPROC>(&CatchReplaceFile);
    }
    if (strcmp(name, "MoveFileExA") == 0) {
        g_system->moveFileEx = reinterpret_cast<decltype(g_system->moveFileEx)>(found);
        return reinterpret_cast<FARPROC>(&CatchMoveFileEx);
    }
    return found;
}

struct Import {
    const char* name;
    void* catcher;
};

// The imports caught, with where the system's own function is kept. A
// module may import MoveFileExA directly as well as look it up.
const Import kImports[] = {
    {"CreateMutexA", reinterpret_cast<void*>(&CatchCreateMutex)},
    {"OpenMutexA", reinterpret_cast<void*>(&CatchOpenMutex)},
    {"CreateFileA", reinterpret_cast<void*>(&CatchCreateFile)},
    {"MoveFileA", reinterpret_cast<void*>(&CatchMoveFile)},
    {"SetFileAttributesA", reinterpret_cast<void*>(&CatchSetFileAttributes)},
    {"GetProcAddress", reinterpret_cast<void*>(&CatchGetProcAddress)},
};

void** SystemSlot(KernelCalls::System& system, const char* name)
{
    if (strcmp(name, "CreateMutexA") == 0)
        return reinterpret_cast<void**>(&system.createMutex);
    if (strcmp(name, "OpenMutexA") == 0)
        return reinterpret_cast<void**>(&system.openMutex);
    if (strcmp(name, "CreateFileA") == 0)
        return reinterpret_cast<void**>(&system.createFile);
    if (strcmp(name, "MoveFileA") == 0)
        return reinterpret_cast<void**>(&system.moveFile);
    if (strcmp(name, "SetFileAttributesA") == 0)
        return reinterpret_cast<void**>(&system.setFileAttributes);
    return reinterpret_cast<void**>(&system.getProcAddress);
}

}  // namespace

KernelCalls::KernelCalls(HMODULE module) : module_(module)
{
    g_calls = this;
    g_system = &system_;
    // Looked up before anything is caught: the test program's own
    // GetProcAddress may be among the imports caught below.
    const HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    system_.replaceFile =
        reinterpret_cast<decltype(system_.replaceFile)>(GetProcAddress(kernel, "ReplaceFileA"));
    system_.moveFileEx = reinterpret_cast<decltype(system_.moveFileEx)>(GetProcAddress(kernel, "MoveFileExA"));
    ok_ = true;
    for (const Import& import : kImports) {
        void* original = PatchImport(module_, "KERNEL32.dll", import.name, import.catcher);
        *SystemSlot(system_, import.name) = original;
        ok_ = ok_ && original != nullptr;
    }
}

KernelCalls::~KernelCalls()
{
    for (const Import& import : kImports) {
        void* original = *SystemSlot(system_, import.name);
        if (original != nullptr)
            PatchImport(module_, "KERNEL32.dll", import.name, original);
    }
    g_calls = nullptr;
    g_system = nullptr;
}

int KernelCalls::Count(const std::string& function) const { return static_cast<int>(CallsTo(function).size()); }

std::vector<std::string> KernelCalls::CallsTo(const std::string& function) const
{
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.compare(0, function.size() + 1, function + " ") == 0)
            found.push_back(call);
    return found;
}

}  // namespace netprep::test
