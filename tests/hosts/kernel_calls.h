// The kernel calls behind the hosts file edits, seen one by one and, where
// a test sets an answer, answered by the test instead of the system. The
// calls of a loaded netprep.dll are caught in its import table; those of
// the library linked into the test program in the program's own.
// ReplaceFileA and MoveFileExA, which the library looks up at run time, are
// caught through its GetProcAddress.
//
// One instance at a time; it puts every import back when it goes.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace netprep::test {

class KernelCalls {
public:
    // `module`: a loaded netprep.dll, or null for the test program.
    explicit KernelCalls(HMODULE module);
    ~KernelCalls();
    KernelCalls(const KernelCalls&) = delete;
    KernelCalls& operator=(const KernelCalls&) = delete;

    // Every call caught, in order: the function, then its names (files by
    // their last path part, mutexes whole) and, for OpenMutexA, the access
    // asked for in hex. "MoveFileA HOSTS HOSTSOLD.TMP",
    // "OpenMutexA 100001 Global\netprep.HostsFileEdit".
    std::vector<std::string> calls;
    // How many calls to `function` were caught.
    int Count(const std::string& function) const;
    // The calls to `function`, as `calls` shows them.
    std::vector<std::string> CallsTo(const std::string& function) const;

    // Answers in the system's place when set. An answer may pass the call
    // on through system().
    std::function<HANDLE(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR)> createMutex;
    std::function<HANDLE(DWORD, BOOL, LPCSTR)> openMutex;
    std::function<HANDLE(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)> createFile;
    std::function<BOOL(LPCSTR, LPCSTR)> moveFile;
    std::function<BOOL(LPCSTR, LPCSTR, LPCSTR, DWORD, LPVOID, LPVOID)> replaceFile;
    std::function<BOOL(LPCSTR, LPCSTR, DWORD)> moveFileEx;
    std::function<BOOL(LPCSTR, DWORD)> setFileAttributes;
    // Recorded as "FlushFileBuffers" and the last part of the name the
    // handle was opened under, where this catch saw it opened.
    std::function<BOOL(HANDLE)> flushFileBuffers;
    // GetProcAddress finds no ReplaceFileA, as on Windows NT 4.0.
    bool withoutReplaceFile = false;

    // Private namespaces, which Wine 8 does not run (its
    // CreateBoundaryDescriptorW answers null), as Windows runs them for an
    // administrator. The library's look-ups of the namespace functions are
    // always caught and their calls recorded ("CreateBoundaryDescriptorW
    // netprep", "AddSIDToBoundaryDescriptor S-1-5-32-544",
    // "CreatePrivateNamespaceW netprep", "OpenPrivateNamespaceW netprep",
    // "DeleteBoundaryDescriptor", "ClosePrivateNamespace"); without this
    // they go on to Wine's own. With it, each step succeeds unless an
    // answer below says otherwise, and a mutex named under the namespace's
    // alias is made under PrivateMutexSystemName's name instead.
    bool privateNamespaces = false;
    std::function<HANDLE(LPCWSTR, ULONG)> createBoundaryDescriptor;
    std::function<BOOL(HANDLE*, PSID)> addSidToBoundaryDescriptor;
    std::function<HANDLE(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR)> createPrivateNamespace;
    std::function<HANDLE(LPVOID, LPCWSTR)> openPrivateNamespace;
    // Functions GetProcAddress does not find, as on a system before Vista.
    std::vector<std::string> withoutFunctions;
    // The entries of the DACL the namespace was last created with, in
    // order: "allow S-1-5-32-544 10000000" (type, SID, access mask in hex).
    std::vector<std::string> namespaceDacl;
    // The name a mutex called `privateName` in the namespace is made under.
    static std::string PrivateMutexSystemName(const std::string& privateName);

    // The system's own functions.
    struct System {
        decltype(&CreateMutexA) createMutex = nullptr;
        decltype(&OpenMutexA) openMutex = nullptr;
        decltype(&CreateFileA) createFile = nullptr;
        decltype(&MoveFileA) moveFile = nullptr;
        decltype(&SetFileAttributesA) setFileAttributes = nullptr;
        decltype(&FlushFileBuffers) flushFileBuffers = nullptr;
        decltype(&GetProcAddress) getProcAddress = nullptr;
        BOOL(WINAPI* replaceFile)(LPCSTR, LPCSTR, LPCSTR, DWORD, LPVOID, LPVOID) = nullptr;
        BOOL(WINAPI* moveFileEx)(LPCSTR, LPCSTR, DWORD) = nullptr;
        // The namespace functions as GetProcAddress found them.
        HANDLE(WINAPI* createBoundaryDescriptor)(LPCWSTR, ULONG) = nullptr;
        BOOL(WINAPI* addSidToBoundaryDescriptor)(HANDLE*, PSID) = nullptr;
        VOID(WINAPI* deleteBoundaryDescriptor)(HANDLE) = nullptr;
        HANDLE(WINAPI* createPrivateNamespace)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR) = nullptr;
        HANDLE(WINAPI* openPrivateNamespace)(LPVOID, LPCWSTR) = nullptr;
        BOOLEAN(WINAPI* closePrivateNamespace)(HANDLE, ULONG) = nullptr;
    };
    const System& system() const { return system_; }

    // Whether every import the calls go through was there to patch.
    bool ok() const { return ok_; }

private:
    HMODULE module_;
    System system_;
    bool ok_ = false;
};

}  // namespace netprep::test
