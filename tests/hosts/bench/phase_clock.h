// Where the time of one hosts file edit goes, measured on the loaded
// netprep.dll itself: its calls to the system are caught in its import
// table (and those it looks up at run time, through its GetProcAddress),
// timed, and each call, with the time the DLL spent before it, is put down
// to one phase of the edit by what it does and where the edit stands.
//
// The phases, in the order an edit passes them:
//   setup       forming the paths and reading the rules, before the lock
//   lock        opening and taking the machine-wide hosts file lock
//   repair      looking for what an interrupted edit left
//   open        opening the hosts file and the temporary file, noting which
//               file was read, seeking
//   read        inside ReadFile
//   pass        the DLL's own work between its reads and writes: the lines
//   write       inside WriteFile, and the check and close of what was written
//   flush       opening the written file again and FlushFileBuffers
//   replace     the checks before the rename, the rename, the checks after
//   clean-up    releasing the lock, the log line, the way back to the caller
#pragma once

#include <windows.h>

namespace netprep::bench {

enum Phase {
    kSetup,
    kLock,
    kRepair,
    kOpen,
    kRead,
    kPass,
    kWrite,
    kFlush,
    kReplace,
    kCleanUp,
    kPhaseCount
};

const char* PhaseName(Phase phase);

// What one edit cost, phase by phase.
struct PhaseTimes {
    double ms[kPhaseCount] = {};
    int calls = 0;  // system calls caught
    double TotalMs() const;
};

// Catches the calls of `module` while it lives. One at a time.
class PhaseClock {
public:
    explicit PhaseClock(HMODULE module);
    ~PhaseClock();
    PhaseClock(const PhaseClock&) = delete;
    PhaseClock& operator=(const PhaseClock&) = delete;

    // Lists every call caught, with its phase and time, on stderr.
    void Trace(bool on) { trace_ = on; }

    // Whether every import it times was found to catch.
    bool ok() const { return ok_; }

    // Times `call` (one export call) phase by phase.
    template <typename Call>
    PhaseTimes Time(Call call)
    {
        Start();
        call();
        return Stop();
    }

private:
    void Start();
    PhaseTimes Stop();

    HMODULE module_;
    bool ok_ = false;
    bool trace_ = false;
};

}  // namespace netprep::bench
