/*
 * Times one export call of a loaded module phase by phase. The constructor swaps the module's
 * KERNEL32 imports for catchers, keeping the system's functions in g_system, and the destructor
 * swaps them back. Each catcher builds a Caught: it charges the gap since the previous caught call
 * to the phase the edit stood in, moves the state on by the call's kind through PhaseOfCall, and
 * on return charges the call's own time to that call's phase. The catcher for GetProcAddress hands
 * out catchers for functions the module looks up by name. Start resets the one global g_clock
 * before the call and Stop charges the tail to clean-up, so only one clock can run at a time.
 */
#include "tests/hosts/bench/phase_clock.h"

#include "tests/support/import_patch.h"

#include <cstdio>
#include <cstring>

namespace netprep::bench {

namespace {

// What a caught call does, as far as the phases care.
enum Kind {
    // Every lock call is charged to lock, but it moves the state only out of kBeforeLock, so a
    // namespace closed after the wait keeps the state at kLocked.
    kLockCall,     // the lock's mutex and its namespace
    // Every wait sets kLocked, whatever the state was before.
    kWaitCall,     // WaitForSingleObject: the lock taken
    kUnlockCall,   // ReleaseMutex
    kOpenCall,     // CreateFileA
    kReadCall,     // ReadFile
    kWriteCall,    // WriteFile
    kFlushCall,    // FlushFileBuffers
    kLookCall,     // GetFileAttributesA
    kCloseCall,    // CloseHandle
    // Renames are always charged to replace and never move the state.
    kRenameCall,   // MoveFileExA, MoveFileA, CreateHardLinkA
    // Calls of no kind take the phase of the state they find.
    kOtherCall,
};

// Where the edit stands.
enum State {
    kBeforeLock,
    kLocking,
    kLocked,    // before the hosts file is opened to be read
    kReading,   // the hosts file is open; the temporary file may be made
    kWriting,   // the temporary file is being written
    kPreparing, // the copy-back's checks
    kFlushing,  // the temporary file opened again to be flushed
    kRenamed,
    kUnlocked,
};

// The timing state that every catcher reads and writes.
struct Clock {
    // The counter reading where the next charged interval starts; each charge moves it to the
    // reading just taken.
    LARGE_INTEGER last;
    // Counter ticks per second, set by the PhaseClock constructor before any catcher runs.
    double frequency;
    State state;
    // The running totals, reset by Start and returned by Stop.
    PhaseTimes times;
    // Copied from the PhaseClock at Start, so the catchers can see it.
    bool trace;
};

// A global, because the catchers are plain WINAPI functions with no way to carry a pointer to a
// PhaseClock.
Clock g_clock;

double Elapsed(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / g_clock.frequency;
}

// The phase of work done while the edit stands in `state`.
Phase PhaseOf(State state)
{
    switch (state) {
    case kBeforeLock:
        return kSetup;
    case kLocking:
        return kLock;
    // Locked but the hosts file not yet opened for the edit's read: the work here is the repair
    // check.
    case kLocked:
        return kRepair;
    case kReading:
        return kOpen;
    case kWriting:
        return kWrite;
    case kFlushing:
        return kFlush;
    case kPreparing:
    case kRenamed:
        return kReplace;
    // kUnlocked falls out of the switch and is charged to clean-up.
    case kUnlocked:
        break;
    }
    return kCleanUp;
}

// Only the part after the last backslash is compared, without regard to case. For example,
// "C:\WINDOWS\hosts" matches "HOSTS", and a path with no backslash is compared whole. A null path
// never matches.
bool IsName(LPCSTR path, const char* name)
{
    if (path == nullptr)
        return false;
    const char* separator = strrchr(path, '\\');
    return lstrcmpiA(separator != nullptr ? separator + 1 : path, name) == 0;
}

// What CreateFileA was asked, for the phase it belongs to.
struct OpenAsked {
    LPCSTR path;
    DWORD access;
    DWORD share;
    DWORD disposition;
};

// The phase of a call about to be made, moving the state on as the call
// shows the edit has.
Phase PhaseOfCall(Kind kind, const OpenAsked* open)
{
    // A reference, so each transition below is written straight into g_clock.
    State& state = g_clock.state;
    switch (kind) {
    case kLockCall:
        if (state == kBeforeLock)
            state = kLocking;
        return kLock;
    case kWaitCall:
        state = kLocked;
        return kLock;
    case kUnlockCall:
        state = kUnlocked;
        return kCleanUp;
    // By the second rule, the temporary file reopened for writing with OPEN_EXISTING, while
    // writing or preparing, starts the flush.
    case kOpenCall:
        // The edit's own read of the hosts file keeps other writers out;
        // the repair's looks share it.
        if (state == kLocked && open->access == GENERIC_READ && (open->share & FILE_SHARE_WRITE) == 0 &&
            IsName(open->path, "HOSTS"))
            state = kReading;
        else if ((state == kWriting || state == kPreparing) && open->access == GENERIC_WRITE &&
                 open->disposition == OPEN_EXISTING)
            state = kFlushing;
        // An open that matches neither rule leaves the state as it is, and the call falls to the
        // phase of the current state.
        break;
    // Reads count as read only while the hosts file is open or the writing has begun; anywhere
    // else they take the state's phase.
    case kReadCall:
        if (state == kReading || state == kWriting)
            return kRead;
        break;
    // The first write after the hosts file is opened starts kWriting. Later reads in kWriting
    // still count as read.
    case kWriteCall:
        if (state == kReading)
            state = kWriting;
        if (state == kWriting)
            return kWrite;
        break;
    // Every flush is charged to flush, whatever the state, and leaves the state as it is.
    case kFlushCall:
        return kFlush;
    // An attribute lookup after writing marks the start of the copy-back's checks.
    case kLookCall:
        if (state == kWriting)
            state = kPreparing;
        break;
    // The close that ends a flush is still charged to flush. It then returns the state to
    // kPreparing, so the rename and the checks around it go to replace.
    case kCloseCall:
        if (state == kFlushing) {
            state = kPreparing;
            return kFlush;
        }
        break;
    case kRenameCall:
        return kReplace;
    case kOtherCall:
        break;
    }
    // Here the call takes the phase of the state it leaves. For example, the hosts open moves
    // kLocked to kReading, so the open itself is charged to open.
    return PhaseOf(state);
}

// Around every caught call: the time since the last one goes to the phase
// the edit stood in (to the line pass when the call is one of its reads or
// writes), the call's own time to the call's phase.
struct Caught {
    // The order matters: the gap is charged under the old state before PhaseOfCall moves it on. A
    // read or write in kReading or kWriting charges the gap before it to pass, the DLL's own work
    // on the lines.
    Caught(const char* name, Kind kind, const OpenAsked* open = nullptr) : name_(name)
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const bool inPass = (kind == kReadCall || kind == kWriteCall) &&
                            (g_clock.state == kReading || g_clock.state == kWriting);
        const Phase before = inPass ? kPass : PhaseOf(g_clock.state);
        g_clock.times.ms[before] += Elapsed(g_clock.last, now);
        // The call's phase is fixed now, because the destructor runs after the call may have
        // changed nothing the state depends on.
        phase_ = PhaseOfCall(kind, open);
        // The clock restarts here, so the destructor measures only the system call itself.
        g_clock.last = now;
        ++g_clock.times.calls;
    }
    // Runs when the catcher's scope ends, after the system function has returned its value. It
    // then restarts the clock for the next gap.
    ~Caught()
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const double ms = Elapsed(g_clock.last, now);
        g_clock.times.ms[phase_] += ms;
        g_clock.last = now;
        if (g_clock.trace)
            fprintf(stderr, "  %-12s %-28s %8.3f ms\n", PhaseName(phase_), name_, ms);
    }
    // Used only by the trace line. For CreateFileA it is the caller's path, which is read only
    // while the call is still in progress.
    const char* name_;
    Phase phase_;
};

using MoveFileExAFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
using CreateHardLinkAFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPSECURITY_ATTRIBUTES);
using ReplaceFileAFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, DWORD, LPVOID, LPVOID);
using GetFileInformationByHandleFunction = BOOL(WINAPI*)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);
using NtQueryInformationFileFunction = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, ULONG);
using FindFirstFileAFunction = HANDLE(WINAPI*)(LPCSTR, LPWIN32_FIND_DATAA);
using FindCloseFunction = BOOL(WINAPI*)(HANDLE);
using GetFileSecurityAFunction = BOOL(WINAPI*)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD,
                                               LPDWORD);
using SetFileSecurityAFunction = BOOL(WINAPI*)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);
using CreateBoundaryDescriptorWFunction = HANDLE(WINAPI*)(LPCWSTR, ULONG);
using AddSidToBoundaryDescriptorFunction = BOOL(WINAPI*)(HANDLE*, PSID);
using DeleteBoundaryDescriptorFunction = VOID(WINAPI*)(HANDLE);
using CreatePrivateNamespaceWFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
using OpenPrivateNamespaceWFunction = HANDLE(WINAPI*)(LPVOID, LPCWSTR);
using ClosePrivateNamespaceFunction = BOOLEAN(WINAPI*)(HANDLE, ULONG);

// The system's own functions behind the catchers.
struct System {
    // Slots filled by the constructor from the patched imports. A null slot is one the constructor
    // could not find.
    decltype(&CreateMutexA) createMutex;
    decltype(&OpenMutexA) openMutex;
    decltype(&WaitForSingleObject) waitForSingleObject;
    decltype(&ReleaseMutex) releaseMutex;
    decltype(&CreateFileA) createFile;
    decltype(&ReadFile) readFile;
    decltype(&WriteFile) writeFile;
    decltype(&FlushFileBuffers) flushFileBuffers;
    decltype(&SetFilePointer) setFilePointer;
    decltype(&GetFileSize) getFileSize;
    decltype(&GetFileType) getFileType;
    decltype(&GetFileTime) getFileTime;
    decltype(&GetFileAttributesA) getFileAttributes;
    decltype(&SetFileAttributesA) setFileAttributes;
    decltype(&DeleteFileA) deleteFile;
    decltype(&MoveFileA) moveFile;
    decltype(&CloseHandle) closeHandle;
    decltype(&SetEndOfFile) setEndOfFile;
    // The system's GetProcAddress, through which CatchGetProcAddress resolves every name.
    decltype(&GetProcAddress) getProcAddress;
    GetFileInformationByHandleFunction getFileInformation;
    // Looked up by the DLL at run time.
    MoveFileExAFunction moveFileEx;
    CreateHardLinkAFunction createHardLink;
    ReplaceFileAFunction replaceFile;
    // Kept apart from getFileInformation so that an imported copy and a looked-up copy each
    // forward to their own address.
    GetFileInformationByHandleFunction lookedUpFileInformation;
    NtQueryInformationFileFunction queryInformationFile;
    FindFirstFileAFunction findFirstFile;
    FindCloseFunction findClose;
    GetFileSecurityAFunction getFileSecurity;
    SetFileSecurityAFunction setFileSecurity;
    CreateBoundaryDescriptorWFunction createBoundaryDescriptor;
    AddSidToBoundaryDescriptorFunction addSidToBoundaryDescriptor;
    DeleteBoundaryDescriptorFunction deleteBoundaryDescriptor;
    CreatePrivateNamespaceWFunction createPrivateNamespace;
    OpenPrivateNamespaceWFunction openPrivateNamespace;
    ClosePrivateNamespaceFunction closePrivateNamespace;
};

System g_system;

// A catcher that times the call as `kind`.
#define NETPREP_TIMED(Result, Name, Kind, Member, Parameters, Arguments) \
    Result WINAPI Name Parameters                                        \
    {                                                                    \
        const Caught caught(#Member, Kind);                                       \
        return g_system.Member Arguments;                                \
    }

// Each expansion defines a catcher with the system signature. It stringizes Member into the trace
// name and holds a named Caught, so the timing spans the forwarded call.
NETPREP_TIMED(HANDLE, CatchCreateMutex, kLockCall, createMutex, (LPSECURITY_ATTRIBUTES a, BOOL b, LPCSTR c),
              (a, b, c))
NETPREP_TIMED(HANDLE, CatchOpenMutex, kLockCall, openMutex, (DWORD a, BOOL b, LPCSTR c), (a, b, c))
NETPREP_TIMED(DWORD, CatchWaitForSingleObject, kWaitCall, waitForSingleObject, (HANDLE a, DWORD b), (a, b))
NETPREP_TIMED(BOOL, CatchReleaseMutex, kUnlockCall, releaseMutex, (HANDLE a), (a))
NETPREP_TIMED(BOOL, CatchReadFile, kReadCall, readFile, (HANDLE a, LPVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e),
              (a, b, c, d, e))
NETPREP_TIMED(BOOL, CatchWriteFile, kWriteCall, writeFile,
              (HANDLE a, LPCVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e), (a, b, c, d, e))
NETPREP_TIMED(BOOL, CatchFlushFileBuffers, kFlushCall, flushFileBuffers, (HANDLE a), (a))
NETPREP_TIMED(DWORD, CatchSetFilePointer, kOtherCall, setFilePointer, (HANDLE a, LONG b, PLONG c, DWORD d),
              (a, b, c, d))
NETPREP_TIMED(DWORD, CatchGetFileSize, kOtherCall, getFileSize, (HANDLE a, LPDWORD b), (a, b))
NETPREP_TIMED(DWORD, CatchGetFileType, kOtherCall, getFileType, (HANDLE a), (a))
NETPREP_TIMED(BOOL, CatchGetFileTime, kOtherCall, getFileTime, (HANDLE a, LPFILETIME b, LPFILETIME c, LPFILETIME d),
              (a, b, c, d))
NETPREP_TIMED(DWORD, CatchGetFileAttributes, kLookCall, getFileAttributes, (LPCSTR a), (a))
NETPREP_TIMED(BOOL, CatchSetFileAttributes, kOtherCall, setFileAttributes, (LPCSTR a, DWORD b), (a, b))
NETPREP_TIMED(BOOL, CatchDeleteFile, kOtherCall, deleteFile, (LPCSTR a), (a))
NETPREP_TIMED(BOOL, CatchMoveFile, kRenameCall, moveFile, (LPCSTR a, LPCSTR b), (a, b))
NETPREP_TIMED(BOOL, CatchCloseHandle, kCloseCall, closeHandle, (HANDLE a), (a))
NETPREP_TIMED(BOOL, CatchSetEndOfFile, kOtherCall, setEndOfFile, (HANDLE a), (a))
NETPREP_TIMED(BOOL, CatchGetFileInformation, kOtherCall, getFileInformation,
              (HANDLE a, LPBY_HANDLE_FILE_INFORMATION b), (a, b))
NETPREP_TIMED(BOOL, CatchMoveFileEx, kRenameCall, moveFileEx, (LPCSTR a, LPCSTR b, DWORD c), (a, b, c))
NETPREP_TIMED(BOOL, CatchCreateHardLink, kRenameCall, createHardLink, (LPCSTR a, LPCSTR b, LPSECURITY_ATTRIBUTES c),
              (a, b, c))
NETPREP_TIMED(BOOL, CatchReplaceFile, kRenameCall, replaceFile,
              (LPCSTR a, LPCSTR b, LPCSTR c, DWORD d, LPVOID e, LPVOID f), (a, b, c, d, e, f))
NETPREP_TIMED(BOOL, CatchLookedUpFileInformation, kOtherCall, lookedUpFileInformation,
              (HANDLE a, LPBY_HANDLE_FILE_INFORMATION b), (a, b))
NETPREP_TIMED(LONG, CatchQueryInformationFile, kOtherCall, queryInformationFile,
              (HANDLE a, void* b, void* c, ULONG d, ULONG e), (a, b, c, d, e))
NETPREP_TIMED(HANDLE, CatchFindFirstFile, kOtherCall, findFirstFile, (LPCSTR a, LPWIN32_FIND_DATAA b), (a, b))
NETPREP_TIMED(BOOL, CatchFindClose, kOtherCall, findClose, (HANDLE a), (a))
NETPREP_TIMED(BOOL, CatchGetFileSecurity, kOtherCall, getFileSecurity,
              (LPCSTR a, SECURITY_INFORMATION b, PSECURITY_DESCRIPTOR c, DWORD d, LPDWORD e), (a, b, c, d, e))
NETPREP_TIMED(BOOL, CatchSetFileSecurity, kOtherCall, setFileSecurity,
              (LPCSTR a, SECURITY_INFORMATION b, PSECURITY_DESCRIPTOR c), (a, b, c))
NETPREP_TIMED(HANDLE, CatchCreateBoundaryDescriptor, kLockCall, createBoundaryDescriptor, (LPCWSTR a, ULONG b),
              (a, b))
NETPREP_TIMED(BOOL, CatchAddSidToBoundaryDescriptor, kLockCall, addSidToBoundaryDescriptor, (HANDLE * a, PSID b),
              (a, b))
NETPREP_TIMED(VOID, CatchDeleteBoundaryDescriptor, kLockCall, deleteBoundaryDescriptor, (HANDLE a), (a))
NETPREP_TIMED(HANDLE, CatchCreatePrivateNamespace, kLockCall, createPrivateNamespace,
              (LPSECURITY_ATTRIBUTES a, LPVOID b, LPCWSTR c), (a, b, c))
NETPREP_TIMED(HANDLE, CatchOpenPrivateNamespace, kLockCall, openPrivateNamespace, (LPVOID a, LPCWSTR b), (a, b))
NETPREP_TIMED(BOOLEAN, CatchClosePrivateNamespace, kLockCall, closePrivateNamespace, (HANDLE a, ULONG b), (a, b))

#undef NETPREP_TIMED

HANDLE WINAPI CatchCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile)
{
    // Written out by hand because it passes what was asked to PhaseOfCall; the trace shows the
    // path in place of a function name.
    const OpenAsked asked{path, access, share, disposition};
    const Caught caught(path, kOpenCall, &asked);
    return g_system.createFile(path, access, share, security, disposition, flags, templateFile);
}

// A system function the DLL reaches, by name: where the system's own is
// kept, and the catcher handed out in its place.
struct Catcher {
    const char* name;
    // Where the system's address is stored, so the catcher can forward to it.
    void** system;
    void* catcher;
};

// F is deduced from both the slot and the catcher, so a catcher whose signature differs from its
// slot's type does not compile.
template <typename F>
Catcher CatcherOf(const char* name, F* system, F catcher)
{
    return {name, reinterpret_cast<void**>(system), reinterpret_cast<void*>(catcher)};
}

// Hands out a catcher for each function the DLL looks up that an edit
// calls; the lookup itself is not timed apart.
FARPROC WINAPI CatchGetProcAddress(HMODULE module, LPCSTR name)
{
    // The real lookup runs first. A failed lookup or a lookup by ordinal is returned untouched,
    // since an ordinal is not a string for strcmp.
    const FARPROC found = g_system.getProcAddress(module, name);
    if (found == nullptr || IS_INTRESOURCE(name))
        return found;
    const Catcher looked[] = {
        CatcherOf("MoveFileExA", &g_system.moveFileEx, &CatchMoveFileEx),
        CatcherOf("CreateHardLinkA", &g_system.createHardLink, &CatchCreateHardLink),
        CatcherOf("ReplaceFileA", &g_system.replaceFile, &CatchReplaceFile),
        CatcherOf("GetFileInformationByHandle", &g_system.lookedUpFileInformation, &CatchLookedUpFileInformation),
        CatcherOf("NtQueryInformationFile", &g_system.queryInformationFile, &CatchQueryInformationFile),
        CatcherOf("FindFirstFileA", &g_system.findFirstFile, &CatchFindFirstFile),
        CatcherOf("FindClose", &g_system.findClose, &CatchFindClose),
        CatcherOf("GetFileSecurityA", &g_system.getFileSecurity, &CatchGetFileSecurity),
        CatcherOf("SetFileSecurityA", &g_system.setFileSecurity, &CatchSetFileSecurity),
        CatcherOf("CreateBoundaryDescriptorW", &g_system.createBoundaryDescriptor, &CatchCreateBoundaryDescriptor),
        CatcherOf("AddSIDToBoundaryDescriptor", &g_system.addSidToBoundaryDescriptor,
                  &CatchAddSidToBoundaryDescriptor),
        CatcherOf("DeleteBoundaryDescriptor", &g_system.deleteBoundaryDescriptor, &CatchDeleteBoundaryDescriptor),
        CatcherOf("CreatePrivateNamespaceW", &g_system.createPrivateNamespace, &CatchCreatePrivateNamespace),
        CatcherOf("OpenPrivateNamespaceW", &g_system.openPrivateNamespace, &CatchOpenPrivateNamespace),
        CatcherOf("ClosePrivateNamespace", &g_system.closePrivateNamespace, &CatchClosePrivateNamespace),
    };
    for (const Catcher& function : looked) {
        if (strcmp(name, function.name) == 0) {
            *function.system = reinterpret_cast<void*>(found);
            return reinterpret_cast<FARPROC>(function.catcher);
        }
    }
    // Names not in the table go back uncaught.
    return found;
}

// The DLL's imports that an edit calls. GetFileInformationByHandle is
// imported by some builds and looked up by others.
const Catcher* Imports(size_t* count)
{
    // Built once. The constructor and destructor walk the same entries in the same order.
    static const Catcher imports[] = {
        CatcherOf("CreateMutexA", &g_system.createMutex, &CatchCreateMutex),
        CatcherOf("OpenMutexA", &g_system.openMutex, &CatchOpenMutex),
        CatcherOf("WaitForSingleObject", &g_system.waitForSingleObject, &CatchWaitForSingleObject),
        CatcherOf("ReleaseMutex", &g_system.releaseMutex, &CatchReleaseMutex),
        CatcherOf("CreateFileA", &g_system.createFile, &CatchCreateFile),
        CatcherOf("ReadFile", &g_system.readFile, &CatchReadFile),
        CatcherOf("WriteFile", &g_system.writeFile, &CatchWriteFile),
        CatcherOf("FlushFileBuffers", &g_system.flushFileBuffers, &CatchFlushFileBuffers),
        CatcherOf("SetFilePointer", &g_system.setFilePointer, &CatchSetFilePointer),
        CatcherOf("GetFileSize", &g_system.getFileSize, &CatchGetFileSize),
        CatcherOf("GetFileType", &g_system.getFileType, &CatchGetFileType),
        CatcherOf("GetFileTime", &g_system.getFileTime, &CatchGetFileTime),
        CatcherOf("GetFileAttributesA", &g_system.getFileAttributes, &CatchGetFileAttributes),
        CatcherOf("SetFileAttributesA", &g_system.setFileAttributes, &CatchSetFileAttributes),
        CatcherOf("DeleteFileA", &g_system.deleteFile, &CatchDeleteFile),
        CatcherOf("MoveFileA", &g_system.moveFile, &CatchMoveFile),
        CatcherOf("CloseHandle", &g_system.closeHandle, &CatchCloseHandle),
        CatcherOf("SetEndOfFile", &g_system.setEndOfFile, &CatchSetEndOfFile),
        CatcherOf("GetProcAddress", &g_system.getProcAddress, &CatchGetProcAddress),
        CatcherOf("GetFileInformationByHandle", &g_system.getFileInformation, &CatchGetFileInformation),
    };
    *count = sizeof imports / sizeof imports[0];
    return imports;
}

// Imports a build may do without.
bool IsOptional(const char* name)
{
    // An import missing from this list, if absent, does not clear ok_.
    return strcmp(name, "GetFileInformationByHandle") == 0 || strcmp(name, "SetEndOfFile") == 0 ||
           strcmp(name, "GetFileTime") == 0 || strcmp(name, "MoveFileA") == 0;
}

}  // namespace

const char* PhaseName(Phase phase)
{
    // The order must follow the Phase enum, since the phase is used as the index.
    static const char* const names[kPhaseCount] = {"setup", "lock",  "repair check", "open",    "read",
                                                   "line pass", "write", "flush",       "replace", "clean-up"};
    return phase < kPhaseCount ? names[phase] : "?";
}

// The sum of all the phases; the call count is not part of it.
double PhaseTimes::TotalMs() const
{
    double total = 0;
    for (double phase : ms)
        total += phase;
    return total;
}

PhaseClock::PhaseClock(HMODULE module) : module_(module)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // This must be set before any catcher runs, since Elapsed divides by it.
    g_clock.frequency = static_cast<double>(frequency.QuadPart);
    // Starts true and is cleared by any import that is neither found nor optional.
    ok_ = true;
    size_t count = 0;
    const Catcher* imports = Imports(&count);
    for (size_t i = 0; i < count; ++i) {
        // A null result is taken to mean the module does not import the name.
        void* original = test::PatchImport(module_, "KERNEL32.dll", imports[i].name, imports[i].catcher);
        *imports[i].system = original;
        ok_ = ok_ && (original != nullptr || IsOptional(imports[i].name));
    }
}

PhaseClock::~PhaseClock()
{
    size_t count = 0;
    const Catcher* imports = Imports(&count);
    // Only the imports that were patched are restored, each with the system address kept in its
    // slot.
    for (size_t i = 0; i < count; ++i)
        if (*imports[i].system != nullptr)
            test::PatchImport(module_, "KERNEL32.dll", imports[i].name, *imports[i].system);
}

void PhaseClock::Start()
{
    // The trace flag is read here, so a Trace call made during a timed call takes effect only at
    // the next Start.
    g_clock.trace = trace_;
    g_clock.times = PhaseTimes();
    g_clock.state = kBeforeLock;
    // The first gap, charged to setup, is measured from this reading.
    QueryPerformanceCounter(&g_clock.last);
}

PhaseTimes PhaseClock::Stop()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The time since the last caught call, such as the way back to the caller, goes to clean-up.
    g_clock.times.ms[kCleanUp] += Elapsed(g_clock.last, now);
    return g_clock.times;
}

}  // namespace netprep::bench
