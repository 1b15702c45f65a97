// Times InsertHostName and RemoveHostName of netprep.dll on a generated
// hosts file against the floor of one durable rewrite of the same file
// (CopyFileA, then FlushFileBuffers on the copy) and against the least a
// replacement does (a read, a write, a flush and a rename over a copy on
// the disk, which frees the copy's blocks as an edit frees the former hosts
// file's); a removal that finds no line (which reads the file and writes
// nothing); and the line pass alone against a plain read and write of the
// same bytes. Then the same three calls again, each timed phase by phase
// through the DLL's own calls to the system (phase_clock.h), and with
// "trace" the last round's calls listed one by one on stderr. Prints the
// process's peak working set. Run one size per process, so that each peak
// is that size's own:
//
//   netprep_bench_hosts <lines> [rounds] [trace]
//
// The generated file is kept in bench\ beside the program; the prefix's
// hosts file is put back as it was at the end.
#include "frame/handles.h"
#include "hosts/hosts_lines.h"
#include "tests/hosts/bench/phase_clock.h"
#include "tests/support/netprep_dll.h"
#include "tests/support/paths.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Export = int(__cdecl*)(const char*);

constexpr const char* kBenchName = "netprep-bench.example";

using netprep::test::ProgramDirectory;

std::string HostsPath()
{
    return netprep::test::WindowsDirectory() + "\\SYSTEM32\\DRIVERS\\ETC\\HOSTS";
}

long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A blocklist-style hosts file: every line a loopback line, about 31 bytes.
bool GenerateHostsFile(const std::string& path, int lines)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    fputs("# generated for the hosts benchmark\r\n127.0.0.1 localhost\r\n", file);
    for (int i = 2; i < lines; ++i)
        fprintf(file, "127.0.0.1 a%06d.example.com\r\n", i);
    return fclose(file) == 0;
}

double Milliseconds(const LARGE_INTEGER& start, const LARGE_INTEGER& end)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// Each call timed starts on a disk at rest: what the calls before it left
// to write or free is not its cost. A flushed write of one byte makes the
// file system write out all it keeps pending (a journal commits whole),
// and the pause lets the disk finish.
constexpr DWORD kSettleMs = 40;
std::string g_settleFile;

void Settle()
{
    netprep::UniqueFile file(CreateFileA(g_settleFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD put = 0;
    if (file && WriteFile(file.get(), "x", 1, &put, nullptr))
        FlushFileBuffers(file.get());
    Sleep(kSettleMs);
}

// A part of a call timed.
template <typename Call>
double TimePart(Call call)
{
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    call();
    QueryPerformanceCounter(&end);
    return Milliseconds(start, end);
}

template <typename Call>
double Time(Call call)
{
    Settle();
    return TimePart(call);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each phase's median over the rounds.
netprep::bench::PhaseTimes MedianPhases(const std::vector<netprep::bench::PhaseTimes>& rounds)
{
    netprep::bench::PhaseTimes median;
    std::vector<double> values;
    for (int phase = 0; phase < netprep::bench::kPhaseCount; ++phase) {
        values.clear();
        for (const auto& round : rounds)
            values.push_back(round.ms[phase]);
        median.ms[phase] = Median(values);
    }
    values.clear();
    for (const auto& round : rounds)
        values.push_back(round.calls);
    median.calls = static_cast<int>(Median(values));
    return median;
}

double PeakWorkingSetMiB()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

HANDLE OpenToRead(const std::string& path)
{
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

HANDLE CreateToWrite(const std::string& path)
{
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What the line pass costs at the least: the same bytes read and written in
// blocks of the same size, through the same file handles.
bool PlainReadWrite(const std::string& from, const std::string& to)
{
    netprep::UniqueFile in(OpenToRead(from));
    netprep::UniqueFile out(CreateToWrite(to));
    bool ok = in && out;
    static char block[netprep::kHostsReadBlockSize];
    DWORD got = 0;
    while (ok && ReadFile(in.get(), block, sizeof block, &got, nullptr) && got > 0) {
        DWORD put = 0;
        ok = WriteFile(out.get(), block, got, &put, nullptr) && put == got;
    }
    return ok;
}

// Writes what the file's pages hold to the disk.
void FlushFile(const std::string& path)
{
    netprep::UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file)
        FlushFileBuffers(file.get());
}

// The least an edit's replacement can do, on raw handles: read `from`,
// write its bytes beside `target` in blocks of the pass's size, flush them
// and rename them over `target`, whose former bytes the system then frees.
bool DurableReplace(const std::string& from, const std::string& target)
{
    const std::string written = target + ".new";
    {
        netprep::UniqueFile in(OpenToRead(from));
        netprep::UniqueFile out(CreateToWrite(written));
        if (!in || !out)
            return false;
        static char block[netprep::kHostsReadBlockSize];
        DWORD got = 0;
        while (ReadFile(in.get(), block, sizeof block, &got, nullptr) && got > 0) {
            DWORD put = 0;
            if (!WriteFile(out.get(), block, got, &put, nullptr) || put != got)
                return false;
        }
        if (!FlushFileBuffers(out.get()))
            return false;
    }
    return MoveFileExA(written.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The line pass of a removal, without the lock, the flush or the rename.
bool LinePass(const std::string& from, const std::string& to)
{
    netprep::UniqueFile in(OpenToRead(from));
    netprep::UniqueFile out(CreateToWrite(to));
    bool dropped = false;
    return in && out &&
           netprep::CopyHostsLines(in.get(), out.get(), nullptr, kBenchName, &dropped, nullptr) ==
               netprep::LineCopyResult::kCopied;
}

std::string ReadWholeFile(const std::string& path, bool* ok)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    *ok = file != nullptr;
    if (file == nullptr)
        return bytes;
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, got);
    fclose(file);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: netprep_bench_hosts <lines> [rounds]\n");
        return 2;
    }
    const int lines = atoi(argv[1]);
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    // "trace": the last round's timed calls are listed call by call.
    const bool trace = argc > 3 && strcmp(argv[3], "trace") == 0;

    const netprep::test::NetprepDll dll;
    if (!dll.loaded()) {
        fprintf(stderr, "cannot load %s (%lu)\n", netprep::test::NetprepDllPath().c_str(), dll.error());
        return 3;
    }
    const auto insert = dll.Export<Export>("InsertHostName");
    const auto remove = dll.Export<Export>("RemoveHostName");
    if (insert == nullptr || remove == nullptr)
        return 3;

    const std::string folder = ProgramDirectory() + "\\bench";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string generated = folder + "\\hosts-" + std::to_string(lines) + ".txt";
    if (FileSize(generated) <= 0 && !GenerateHostsFile(generated, lines)) {
        fprintf(stderr, "cannot write %s\n", generated.c_str());
        return 3;
    }
    const std::string hosts = HostsPath();
    // Beside the hosts file: the disk to settle is the one it is on.
    g_settleFile = hosts + ".bench-settle";
    const std::string floorCopy = hosts + ".bench-copy";
    bool hadHosts = false;
    const std::string savedHosts = ReadWholeFile(hosts, &hadHosts);
    const double peakBefore = PeakWorkingSetMiB();

    std::vector<double> copyMs, durableMs, flushMs, replaceMs, freeMs, plainMs, passMs, insertMs, removeMs,
        findNothingMs;
    std::vector<netprep::bench::PhaseTimes> insertPhases, removePhases, findNothingPhases;
    bool allOk = true;
    for (int round = 0; round < rounds; ++round) {
        // On the disk, as a hosts file is: replacing it frees its blocks.
        CopyFileA(generated.c_str(), hosts.c_str(), FALSE);
        FlushFile(hosts);
        copyMs.push_back(Time([&] { CopyFileA(hosts.c_str(), floorCopy.c_str(), FALSE); }));
        DeleteFileA(floorCopy.c_str());
        double flush = 0;
        durableMs.push_back(Time([&] {
            CopyFileA(hosts.c_str(), floorCopy.c_str(), FALSE);
            flush = TimePart([&] {
                HANDLE copy = CreateFileA(floorCopy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
                FlushFileBuffers(copy);
                CloseHandle(copy);
            });
        }));
        flushMs.push_back(flush);
        // The copy is on the disk now: replaced, then freed.
        replaceMs.push_back(Time([&] { allOk = DurableReplace(hosts, floorCopy) && allOk; }));
        freeMs.push_back(Time([&] { DeleteFileA(floorCopy.c_str()); }));
        DeleteFileA(floorCopy.c_str());
        plainMs.push_back(Time([&] { allOk = PlainReadWrite(hosts, floorCopy) && allOk; }));
        DeleteFileA(floorCopy.c_str());
        passMs.push_back(Time([&] { allOk = LinePass(hosts, floorCopy) && allOk; }));
        allOk = allOk && FileSize(floorCopy) == FileSize(generated);
        DeleteFileA(floorCopy.c_str());
        int inserted = 0, removed = 0, removedAgain = 1;
        insertMs.push_back(Time([&] { inserted = insert(kBenchName); }));
        removeMs.push_back(Time([&] { removed = remove(kBenchName); }));
        // No line names it any more: the whole file is read, nothing written.
        findNothingMs.push_back(Time([&] { removedAgain = remove(kBenchName); }));
        // After the calls the file is the generated one again.
        allOk = allOk && inserted == 1 && removed == 1 && removedAgain == 0 &&
                FileSize(hosts) == FileSize(generated);
        // The same three, phase by phase.
        netprep::bench::PhaseClock clock(dll.get());
        clock.Trace(trace && round == rounds - 1);
        allOk = allOk && clock.ok();
        Settle();
        insertPhases.push_back(clock.Time([&] { inserted = insert(kBenchName); }));
        Settle();
        removePhases.push_back(clock.Time([&] { removed = remove(kBenchName); }));
        Settle();
        findNothingPhases.push_back(clock.Time([&] { removedAgain = remove(kBenchName); }));
        allOk = allOk && inserted == 1 && removed == 1 && removedAgain == 0 &&
                FileSize(hosts) == FileSize(generated);
    }

    if (hadHosts) {
        FILE* file = fopen(hosts.c_str(), "wb");
        if (file != nullptr) {
            fwrite(savedHosts.data(), 1, savedHosts.size(), file);
            fclose(file);
        }
    } else {
        DeleteFileA(hosts.c_str());
    }

    const double copy = Median(copyMs);
    const double durable = Median(durableMs);
    const double replace = Median(replaceMs);
    const double plain = Median(plainMs);
    const double pass = Median(passMs);
    const double insertTime = Median(insertMs);
    const double removeTime = Median(removeMs);
    const double findNothingTime = Median(findNothingMs);
    printf("%d lines, %.1f MB, median of %d rounds:\n", lines,
           static_cast<double>(FileSize(generated)) / 1e6, rounds);
    printf("  durable copy (floor)     %8.1f ms  CopyFileA + FlushFileBuffers (the flush: %.1f ms)\n", durable,
           Median(flushMs));
    printf("  durable replace          %8.1f ms  %5.2f x floor: read, write, flush, rename over a copy on the disk\n",
           replace, replace / durable);
    printf("  freeing a copy on disk   %8.1f ms  DeleteFileA (what replacing the hosts file adds)\n",
           Median(freeMs));
    printf("  InsertHostName           %8.1f ms  %5.2f x floor (target 1.1)  %5.2f x durable replace\n", insertTime,
           insertTime / durable, insertTime / replace);
    printf("  RemoveHostName           %8.1f ms  %5.2f x floor (target 1.1)  %5.2f x durable replace\n", removeTime,
           removeTime / durable, removeTime / replace);
    printf("  RemoveHostName, no line  %8.1f ms  %5.2f x floor (target 0.3; reads, writes nothing)\n",
           findNothingTime, findNothingTime / durable);
    printf("  plain read + write       %8.1f ms  ReadFile/WriteFile, no flush\n", plain);
    printf("  line pass alone          %8.1f ms  %5.2f x plain read + write\n", pass,
           pass / plain);
    printf("  CopyFileA alone          %8.1f ms\n", copy);
    printf("  peak working set         %8.1f MiB (%.1f MiB before the calls)\n",
           PeakWorkingSetMiB(), peakBefore);
    const netprep::bench::PhaseTimes phases[] = {MedianPhases(insertPhases), MedianPhases(removePhases),
                                                 MedianPhases(findNothingPhases)};
    printf("  phase by phase (medians; share of the durable copy):\n");
    printf("    %-14s %8s %6s  %8s %6s  %8s %6s\n", "", "insert", "", "remove", "", "no line", "");
    for (int phase = 0; phase < netprep::bench::kPhaseCount; ++phase) {
        printf("    %-14s", netprep::bench::PhaseName(static_cast<netprep::bench::Phase>(phase)));
        for (const auto& call : phases)
            printf(" %7.2f ms %5.2f", call.ms[phase], call.ms[phase] / durable);
        printf("\n");
    }
    printf("    %-14s", "sum of phases");
    for (const auto& call : phases)
        printf(" %7.2f ms %5.2f", call.TotalMs(), call.TotalMs() / durable);
    printf("\n    %-14s", "system calls");
    for (const auto& call : phases)
        printf(" %10d      ", call.calls);
    printf("\n");
    printf("  results and sizes           %s\n", allOk ? "as expected" : "WRONG");
    fflush(stdout);
    DeleteFileA(g_settleFile.c_str());
    return allOk ? 0 : 1;
}
