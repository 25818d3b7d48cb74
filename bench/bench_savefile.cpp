// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a Reset costs on a small save and on a huge sparse one, and what the
// exclusive open (which runs on every keystroke in the seed and name fields)
// costs. The byte counters show what one Reset reads and writes: on the save,
// and on its journal, which BM_Journal measures alone.

#include "savefile/exclusive_file.h"
#include "savefile/open_file_scan.h"
#include "savefile/reset_journal.h"
#include "savefile/save_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

class FixedHost : public savefile::SaveFileHost {
public:
    void ShowMessage(std::string_view, const std::optional<std::string>&) override {}
    std::optional<savefile::ResetValues> TakeResetValues() override { return savefile::ResetValues{7, "Bench"}; }
};

struct IoCounters {
    long long read = 0;
    long long written = 0;
};

IoCounters ReadIoCounters()
{
    IoCounters counters;
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            counters.read = value;
        else if (key == "wchar:")
            counters.written = value;
    }
    return counters;
}

// Journals go to a folder of the benchmark's own, not the user's.
[[maybe_unused]] const bool kOwnStateFolder = setenv("XDG_STATE_HOME", "/tmp/lanternmoss-bench-state", 1) == 0;

std::string MakeSparseSave(long long size)
{
    char name[] = "/tmp/lanternmoss-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || ftruncate(fd, size) != 0 || pwrite(fd, "MSD", 3, 0) != 3)
        std::abort();
    close(fd);
    return name;
}

// Runs `operation` on a sparse save of the benchmark's size and reports the
// bytes it read and wrote per run.
template <typename Operation> void MeasureFileBytes(benchmark::State& state, Operation operation)
{
    const std::string path = MakeSparseSave(state.range(0));
    FixedHost host;
    // What reading the counters costs by itself, so it can be taken off.
    const IoCounters probe0 = ReadIoCounters();
    const IoCounters probe1 = ReadIoCounters();
    const long long probeRead = probe1.read - probe0.read;

    long long read = 0;
    long long written = 0;
    for (auto _ : state) {
        const IoCounters before = ReadIoCounters();
        operation(path, host);
        const IoCounters after = ReadIoCounters();
        read += after.read - before.read - probeRead;
        written += after.written - before.written;
    }
    state.counters["file_bytes_read"] = benchmark::Counter(double(read) / state.iterations());
    state.counters["file_bytes_written"] = benchmark::Counter(double(written) / state.iterations());
    std::remove(path.c_str());
}

// What the Reset command does: the validity test, then the Reset itself,
// with its journal written, synced and removed and the save synced.
void BM_Reset(benchmark::State& state)
{
    MeasureFileBytes(state, [](const std::string& path, FixedHost& host) {
        benchmark::DoNotOptimize(savefile::IsValidSaveFile(path, host));
        benchmark::DoNotOptimize(savefile::ApplyReset(path, host));
    });
}
BENCHMARK(BM_Reset)->Arg(20 * 1024)->Arg(4LL << 30)->ArgName("file_size")->UseRealTime();

// The journal's part of a Reset alone: written, synced, removed.
void BM_Journal(benchmark::State& state)
{
    const std::string path = MakeSparseSave(20 * 1024);
    auto file = savefile::ExclusiveFile::Open(path);
    const savefile::JournalRecord record = savefile::KeepOriginal(*file);
    savefile::ResetJournal journal(savefile::JournalFolder(), file->device(), file->inode());
    long long written = 0;
    for (auto _ : state) {
        const IoCounters before = ReadIoCounters();
        journal.Write(record);
        journal.Remove();
        written += ReadIoCounters().written - before.written;
    }
    state.counters["journal_bytes_written"] = benchmark::Counter(double(written) / state.iterations());
    std::remove(path.c_str());
}
BENCHMARK(BM_Journal)->UseRealTime();

// What Reload does: the signature test, then the name, then the seed.
void BM_Reload(benchmark::State& state)
{
    MeasureFileBytes(state, [](const std::string& path, FixedHost& host) {
        std::uint32_t seed = 0;
        benchmark::DoNotOptimize(savefile::IsValidSaveFile(path, host));
        benchmark::DoNotOptimize(savefile::ReadCharacterName(path, host));
        benchmark::DoNotOptimize(savefile::ReadDungeonSeed(path, seed, host));
    });
}
BENCHMARK(BM_Reload)->Arg(20 * 1024)->Arg(4LL << 30)->ArgName("file_size");

void BM_ExclusiveOpen(benchmark::State& state)
{
    const std::string path = MakeSparseSave(20 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(savefile::ExclusiveFile::Open(path));
    std::remove(path.c_str());
}
BENCHMARK(BM_ExclusiveOpen);

}  // namespace

namespace {

// The look through every process's open files, used where no lease can be had.
void BM_ScanOtherProcesses(benchmark::State& state)
{
    const std::string path = MakeSparseSave(20 * 1024);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (auto _ : state)
        benchmark::DoNotOptimize(savefile::IsOpenInAnotherProcess(fd));
    close(fd);
    std::remove(path.c_str());
}
BENCHMARK(BM_ScanOtherProcesses);

}  // namespace
