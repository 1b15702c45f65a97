/*
 * Catches a module's kernel calls by writing catcher functions into its import table. Each catcher
 * records the call as text in the live KernelCalls instance, then hands it to the test's answer if
 * one is set, or to the system function saved when the import was patched. The constructor
 * publishes the instance and its System table through two globals and patches every entry of
 * kImports, keeping each replaced pointer in its System slot. The destructor writes those pointers
 * back and then clears the globals. ReplaceFileA, MoveFileExA and the private namespace functions
 * are reached through the caught GetProcAddress, which saves the system's address and hands out
 * the catcher instead.
 */
#include "tests/hosts/kernel_calls.h"

#include "hosts/hosts_lock.h"
#include "tests/support/message_boxes.h"

#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace netprep::test {

namespace {

// Set only between construction and destruction of an instance. The catchers read it without a
// check, so they must run only within that span.
KernelCalls* g_calls = nullptr;
// Points at the instance's system_, where replaced imports and looked-up functions are kept.
KernelCalls::System* g_system = nullptr;
// The last part of the name each handle CreateFileA gave was opened under.
std::map<HANDLE, std::string> g_opened;

// The text after the last backslash: "C:\Windows\System32\drivers\etc\HOSTS" gives "HOSTS". A path
// with no backslash comes back whole.
std::string LastPart(LPCSTR path)
{
    if (path == nullptr)
        return "(null)";
    const char* separator = strrchr(path, '\\');
    return separator != nullptr ? separator + 1 : path;
}

std::string Text(LPCSTR text) { return text != nullptr ? text : "(null)"; }

std::string Narrow(LPCWSTR text)
{
    if (text == nullptr)
        return "(null)";
    std::string narrow;
    for (; *text != L'\0'; ++text)
        narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
    return narrow;
}

// Lowercase hex with no prefix or leading zeros: 0x100001 gives "100001". Sixteen bytes hold the
// eight digits of any DWORD and the terminator.
std::string Hex(DWORD value)
{
    char hex[16];
    snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(value));
    return hex;
}

// Gives the string form, as in "S-1-5-32-544", and frees the buffer the conversion allocated once
// it is copied.
std::string SidText(PSID sid)
{
    char* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &text))
        return "(no SID)";
    std::string result = text;
    LocalFree(text);
    return result;
}

// A name in the private namespace, as the library spells it.
std::string NamespacePrefix() { return Narrow(kHostsLockNamespaceAlias) + "\\"; }

// The name the system is given for `name`: one in the private namespace,
// which Wine cannot make, goes to a name of the test's own.
std::string SystemMutexName(LPCSTR name)
{
    // A name passes unchanged when the test is not running namespaces or the name does not start
    // with the alias and a backslash.
    if (name == nullptr || !g_calls->privateNamespaces)
        return Text(name);
    const std::string given = name;
    const std::string prefix = NamespacePrefix();
    if (given.compare(0, prefix.size(), prefix) != 0)
        return given;
    return KernelCalls::PrivateMutexSystemName(given);
}

HANDLE WINAPI CatchCreateMutex(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCSTR name)
{
    // The record keeps the name the library gave, before any mapping, so tests compare against the
    // private name.
    g_calls->calls.push_back("CreateMutexA " + Text(name));
    const std::string systemName = SystemMutexName(name);
    // The "(null)" text is only for the record; a null name is passed on as null, so an unnamed
    // mutex stays unnamed.
    const LPCSTR passed = name != nullptr ? systemName.c_str() : nullptr;
    return g_calls->createMutex ? g_calls->createMutex(security, owned, passed)
                                : g_system->createMutex(security, owned, passed);
}

HANDLE WINAPI CatchOpenMutex(DWORD access, BOOL inherit, LPCSTR name)
{
    g_calls->calls.push_back("OpenMutexA " + Hex(access) + " " + Text(name));
    const std::string systemName = SystemMutexName(name);
    const LPCSTR passed = name != nullptr ? systemName.c_str() : nullptr;
    return g_calls->openMutex ? g_calls->openMutex(access, inherit, passed)
                              : g_system->openMutex(access, inherit, passed);
}

// Stand-ins for what the private namespace functions hand out.
int g_boundary;
// Their addresses serve as the descriptor and namespace handles; the delete and close catchers
// compare against them.
int g_namespace;

HANDLE WINAPI CatchCreateBoundaryDescriptor(LPCWSTR name, ULONG flags)
{
    g_calls->calls.push_back("CreateBoundaryDescriptorW " + Narrow(name));
    // With the flag off, this catcher is handed out only after CatchGetProcAddress saved a
    // non-null system pointer.
    if (!g_calls->privateNamespaces)
        return g_system->createBoundaryDescriptor(name, flags);
    if (g_calls->createBoundaryDescriptor)
        return g_calls->createBoundaryDescriptor(name, flags);
    return &g_boundary;
}

BOOL WINAPI CatchAddSidToBoundaryDescriptor(HANDLE* boundary, PSID sid)
{
    g_calls->calls.push_back("AddSIDToBoundaryDescriptor " + SidText(sid));
    if (!g_calls->privateNamespaces)
        return g_system->addSidToBoundaryDescriptor(boundary, sid);
    if (g_calls->addSidToBoundaryDescriptor)
        return g_calls->addSidToBoundaryDescriptor(boundary, sid);
    // With no answer set, succeeds only for the handle this file handed out, which the library
    // passes by address.
    return boundary != nullptr && *boundary == &g_boundary;
}

VOID WINAPI CatchDeleteBoundaryDescriptor(HANDLE boundary)
{
    // A handle other than &g_boundary is marked in the record. With namespaces on, nothing reaches
    // the system.
    g_calls->calls.push_back(std::string("DeleteBoundaryDescriptor") +
                             (boundary == &g_boundary ? "" : " (not the one made)"));
    if (!g_calls->privateNamespaces)
        g_system->deleteBoundaryDescriptor(boundary);
}

// Replaces namespaceDacl with one entry per ACE. Null attributes, a failed read, or an absent or
// null DACL give the single entry "no DACL". An ACE other than access-allowed is recorded by its
// type number alone. The loop stops at the first ACE that cannot be read.
void RecordDacl(LPSECURITY_ATTRIBUTES security)
{
    g_calls->namespaceDacl.clear();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    if (security == nullptr ||
        !GetSecurityDescriptorDacl(security->lpSecurityDescriptor, &present, &acl, &defaulted) ||
        !present || acl == nullptr) {
        g_calls->namespaceDacl.push_back("no DACL");
        return;
    }
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace))
            break;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            g_calls->namespaceDacl.push_back("type " + std::to_string(header->AceType));
            continue;
        }
        // In an access-allowed ACE the SID starts at SidStart, inside the ACE itself.
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        g_calls->namespaceDacl.push_back("allow " + SidText(&allowed->SidStart) + " " +
                                         Hex(allowed->Mask));
    }
}

HANDLE WINAPI CatchCreatePrivateNamespace(LPSECURITY_ATTRIBUTES security, LPVOID boundary,
                                          LPCWSTR alias)
{
    g_calls->calls.push_back("CreatePrivateNamespaceW " + Narrow(alias));
    if (!g_calls->privateNamespaces)
        return g_system->createPrivateNamespace(security, boundary, alias);
    // Recorded before any answer runs, so the DACL is kept even when the test's answer fails the
    // call.
    RecordDacl(security);
    if (g_calls->createPrivateNamespace)
        return g_calls->createPrivateNamespace(security, boundary, alias);
    return &g_namespace;
}

HANDLE WINAPI CatchOpenPrivateNamespace(LPVOID boundary, LPCWSTR alias)
{
    g_calls->calls.push_back("OpenPrivateNamespaceW " + Narrow(alias));
    if (!g_calls->privateNamespaces)
        return g_system->openPrivateNamespace(boundary, alias);
    if (g_calls->openPrivateNamespace)
        return g_calls->openPrivateNamespace(boundary, alias);
    return &g_namespace;
}

BOOLEAN WINAPI CatchClosePrivateNamespace(HANDLE privateNamespace, ULONG flags)
{
    // Flags show only when nonzero: flags of 1 give "ClosePrivateNamespace 1".
    g_calls->calls.push_back(std::string("ClosePrivateNamespace") +
                             (privateNamespace == &g_namespace ? "" : " (not the one made)") +
                             (flags != 0 ? " " + Hex(flags) : ""));
    if (!g_calls->privateNamespaces)
        return g_system->closePrivateNamespace(privateNamespace, flags);
    return TRUE;
}

HANDLE WINAPI CatchCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile)
{
    g_calls->calls.push_back("CreateFileA " + LastPart(path));
    const HANDLE file = g_calls->createFile
                            ? g_calls->createFile(path, access, share, security, disposition, flags, templateFile)
                            : g_system->createFile(path, access, share, security, disposition, flags, templateFile);
    // Only valid handles are remembered. An entry stays until the destructor, and a reused handle
    // value takes the new name.
    if (file != INVALID_HANDLE_VALUE)
        g_opened[file] = LastPart(path);
    return file;
}

BOOL WINAPI CatchFlushFileBuffers(HANDLE file)
{
    // A handle not opened through this catch is recorded as a bare "FlushFileBuffers".
    const auto opened = g_opened.find(file);
    g_calls->calls.push_back("FlushFileBuffers" + (opened != g_opened.end() ? " " + opened->second : std::string()));
    return g_calls->flushFileBuffers ? g_calls->flushFileBuffers(file) : g_system->flushFileBuffers(file);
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
    return g_calls->setFileAttributes ? g_calls->setFileAttributes(path, attributes)
                                      : g_system->setFileAttributes(path, attributes);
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

// The namespace functions: the name, where the system's is kept, and the
// stand-in handed out in its place.
struct NamespaceFunction {
    const char* name;
    void** system;
    void* catcher;
};

// Names in withoutFunctions are refused with ERROR_PROC_NOT_FOUND before the system is asked, even
// where it has them. Look-ups by ordinal skip every name check and return the system's answer.
FARPROC WINAPI CatchGetProcAddress(HMODULE module, LPCSTR name)
{
    if (!IS_INTRESOURCE(name)) {
        for (const std::string& missing : g_calls->withoutFunctions) {
            if (missing == name) {
                SetLastError(ERROR_PROC_NOT_FOUND);
                return nullptr;
            }
        }
    }
    const FARPROC found = g_system->getProcAddress(module, name);
    if (IS_INTRESOURCE(name))
        return found;
    // Built on each call because it holds addresses inside the current g_system.
    const NamespaceFunction namespaceFunctions[] = {
        {"CreateBoundaryDescriptorW", reinterpret_cast<void**>(&g_system->createBoundaryDescriptor),
         reinterpret_cast<void*>(&CatchCreateBoundaryDescriptor)},
        {"AddSIDToBoundaryDescriptor", reinterpret_cast<void**>(&g_system->addSidToBoundaryDescriptor),
         reinterpret_cast<void*>(&CatchAddSidToBoundaryDescriptor)},
        {"DeleteBoundaryDescriptor", reinterpret_cast<void**>(&g_system->deleteBoundaryDescriptor),
         reinterpret_cast<void*>(&CatchDeleteBoundaryDescriptor)},
        {"CreatePrivateNamespaceW", reinterpret_cast<void**>(&g_system->createPrivateNamespace),
         reinterpret_cast<void*>(&CatchCreatePrivateNamespace)},
        {"OpenPrivateNamespaceW", reinterpret_cast<void**>(&g_system->openPrivateNamespace),
         reinterpret_cast<void*>(&CatchOpenPrivateNamespace)},
        {"ClosePrivateNamespace", reinterpret_cast<void**>(&g_system->closePrivateNamespace),
         reinterpret_cast<void*>(&CatchClosePrivateNamespace)},
    };
    for (const NamespaceFunction& function : namespaceFunctions) {
        if (strcmp(name, function.name) != 0)
            continue;
        // Handed out also where the system has none, when the test runs
        // namespaces in its place.
        if (found == nullptr && !g_calls->privateNamespaces)
            return nullptr;
        *function.system = reinterpret_cast<void*>(found);
        return reinterpret_cast<FARPROC>(function.catcher);
    }
    // Past the namespace functions, a name the system lacks comes back null with the system's own
    // last error.
    if (found == nullptr)
        return found;
    if (strcmp(name, "ReplaceFileA") == 0) {
        // Recorded before the refusal below, so a refused look-up still appears in calls.
        g_calls->calls.push_back("GetProcAddress ReplaceFileA");
        if (g_calls->withoutReplaceFile) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        // Replaces the pointer the constructor found with the one this look-up found.
        g_system->replaceFile = reinterpret_cast<decltype(g_system->replaceFile)>(found);
        return reinterpret_cast<FARPROC>(&CatchReplaceFile);
    }
    if (strcmp(name, "MoveFileExA") == 0) {
        g_system->moveFileEx = reinterpret_cast<decltype(g_system->moveFileEx)>(found);
        return reinterpret_cast<FARPROC>(&CatchMoveFileEx);
    }
    return found;
}

// A KERNEL32 import by name, and the catcher written into its place.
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
    {"FlushFileBuffers", reinterpret_cast<void*>(&CatchFlushFileBuffers)},
    {"GetProcAddress", reinterpret_cast<void*>(&CatchGetProcAddress)},
};

// Maps an import name to its System field. Any name not matched falls to getProcAddress, so a new
// kImports entry needs its own line here or it overwrites that slot.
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
    if (strcmp(name, "FlushFileBuffers") == 0)
        return reinterpret_cast<void**>(&system.flushFileBuffers);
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
    // PatchImport's result is kept as the system function; null marks an import that was not
    // patched. A missing import clears ok_, but the rest are still patched.
    for (const Import& import : kImports) {
        void* original = PatchImport(module_, "KERNEL32.dll", import.name, import.catcher);
        *SystemSlot(system_, import.name) = original;
        ok_ = ok_ && original != nullptr;
    }
}

// Only entries that were patched are put back, and the globals are cleared only after every import
// is restored.
KernelCalls::~KernelCalls()
{
    for (const Import& import : kImports) {
        void* original = *SystemSlot(system_, import.name);
        if (original != nullptr)
            PatchImport(module_, "KERNEL32.dll", import.name, original);
    }
    g_calls = nullptr;
    g_system = nullptr;
    g_opened.clear();
}

// Strips the alias prefix if present and adds the process id. With an alias of netprep,
// "netprep\HostsFileEdit" in process 1234 becomes "netprep-test-namespace-1234.HostsFileEdit". A
// name without the prefix is kept whole after the dot.
std::string KernelCalls::PrivateMutexSystemName(const std::string& privateName)
{
    const std::string prefix = NamespacePrefix();
    const std::string rest = privateName.compare(0, prefix.size(), prefix) == 0
                                 ? privateName.substr(prefix.size())
                                 : privateName;
    return "netprep-test-namespace-" + std::to_string(GetCurrentProcessId()) + "." + rest;
}

int KernelCalls::Count(const std::string& function) const { return static_cast<int>(CallsTo(function).size()); }

// Matches the function name followed by a space, so "MoveFileA" does not count "MoveFileExA …"
// records. A record with nothing after its name, such as a bare "DeleteBoundaryDescriptor", is
// counted by neither method.
std::vector<std::string> KernelCalls::CallsTo(const std::string& function) const
{
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.compare(0, function.size() + 1, function + " ") == 0)
            found.push_back(call);
    return found;
}

}  // namespace netprep::test
