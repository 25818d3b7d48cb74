// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a Reset costs on a small save and on a huge sparse one, and what the
// exclusive open (which runs on every keystroke in the seed and name fields)
// costs. The byte counters show what one Reset reads and writes: on the save,
// and on its journal, which BM_Journal measures alone. BM_BackUp measures the
// copy every Reset makes first, and BM_FindSaves the chooser's look through
// the players' Wine prefixes.

#include "backups/save_backup.h"
#include "fileio/exclusive_file.h"
#include "fileio/open_file_scan.h"
#include "finder/save_finder.h"
#include "journal/reset_journal.h"
#include "savefile/save_file.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A new seed for every Reset, so that each one changes the save and its
// backup is a real copy, not the last one again.
class FixedHost : public savefile::SaveFileHost {
public:
    void ShowMessage(std::string_view, const std::optional<std::string>&) override {}
    std::optional<savefile::ResetValues> TakeResetValues() override { return savefile::ResetValues{++m_seed, "Bench"}; }

private:
    std::uint32_t m_seed = 0;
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

// Journals and backups go to folders of the benchmark's own, not the user's.
[[maybe_unused]] const bool kOwnStateFolder = setenv("XDG_STATE_HOME", "/tmp/lanternmoss-bench-state", 1) == 0
    && setenv("XDG_DATA_HOME", "/tmp/lanternmoss-bench-data", 1) == 0;

// A save `size` bytes long that holds `data` bytes at its start; the rest is a hole.
std::string MakeSparseSave(long long size, std::size_t data = 3)
{
    char name[] = "/tmp/lanternmoss-bench-XXXXXX";
    const int fd = mkstemp(name);
    std::string bytes(data, '\x5a');
    bytes.replace(0, 3, "MSD");
    if (fd < 0 || ftruncate(fd, size) != 0 || pwrite(fd, bytes.data(), data, 0) != ssize_t(data))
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
    const savefile::JournalRecord record = savefile::RecordReset(*file, savefile::ResetValues{7, "Rogue"});
    long long written = 0;
    for (auto _ : state) {
        const IoCounters before = ReadIoCounters();
        savefile::WriteResetJournal(savefile::JournalFolder(), record).Remove();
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

// The window's Reload of one save while the journal folder holds thousands
// of leftover journals of other saves, as named for them, written today.
void BM_ReloadAmongLeftoverJournals(benchmark::State& state)
{
    const std::string folder = savefile::JournalFolder();
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    std::vector<std::string> leftovers;
    for (long long n = 0; n < state.range(0); ++n) {
        char name[96];
        std::snprintf(name, sizeof name, "/%llx-5f000000.000000000.%016llx.journal", 0x7000000LL + n, n + 1);
        leftovers.push_back(folder + name);
        std::ofstream(leftovers.back()) << std::string(224, 'j');
    }
    const std::string path = MakeSparseSave(20 * 1024);
    FixedHost host;
    for (auto _ : state) {
        std::uint32_t seed = 0;
        benchmark::DoNotOptimize(savefile::IsValidSaveFile(path, host));
        benchmark::DoNotOptimize(savefile::ReadCharacterName(path, host));
        benchmark::DoNotOptimize(savefile::ReadDungeonSeed(path, seed, host));
    }
    for (const std::string& leftover : leftovers)
        std::remove(leftover.c_str());
    std::remove(path.c_str());
}
BENCHMARK(BM_ReloadAmongLeftoverJournals)->Arg(2000)->ArgName("journals")->Unit(benchmark::kMillisecond);

// The copy a Reset makes first, of a save holding 20 KB: 20 KB long, or
// 4 GiB long with the rest a hole. The counter is the copy's size on disk.
void BM_BackUp(benchmark::State& state)
{
    const std::string path = MakeSparseSave(state.range(0), 20 * 1024);
    auto file = savefile::ExclusiveFile::Open(path);
    const std::string backups = savefile::BackupsFolder();
    std::time_t now = 0;
    long long onDisk = 0;
    for (auto _ : state) {
        // A save that changed since the last copy: an unchanged one is not copied again.
        const auto changed = static_cast<char>(now);
        if (pwrite(file->descriptor(), &changed, 1, 3) != 1)
            std::abort();
        const std::string copy = savefile::BackUp(*file, backups, ++now);
        struct stat info {};
        stat(copy.c_str(), &info);
        onDisk = info.st_blocks * 512LL;
    }
    state.counters["copy_bytes_on_disk"] = benchmark::Counter(double(onDisk));
    std::filesystem::remove_all(savefile::FindBackupFolder(file->fullPath(), backups).value_or("/nonexistent"));
    std::remove(path.c_str());
}
BENCHMARK(BM_BackUp)->Arg(20 * 1024)->Arg(4LL << 30)->ArgName("file_size")->UseRealTime();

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

namespace {

// A realistic home folder: 120 Wine prefixes of four launchers, each with a
// drive_c/windows of 3,000 files and a few programs, plus ~/.wine; the
// saves sit in one Proton prefix, in ~/.wine and in a Heroic install folder
// outside any prefix. Made once, kept.
constexpr int kBenchSaves = 3;

std::string MakeBenchHome()
{
    namespace fs = std::filesystem;
    const std::string home = "/tmp/lanternmoss-bench-home-120";
    if (fs::exists(home + "/.complete"))
        return home;
    fs::remove_all(home);
    const auto files = [](const fs::path& folder, int count) {
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i)
            std::ofstream(folder / ("file" + std::to_string(i) + ".dll"));
    };
    const auto prefix = [&](const fs::path& drive) {
        files(drive / "windows/system32", 1800);
        files(drive / "windows/syswow64", 1000);
        for (int folder = 0; folder < 10; ++folder)
            files(drive / "windows/winsxs" / ("component" + std::to_string(folder)), 20);
        for (int game = 0; game < 5; ++game)
            files(drive / "Program Files/Vendor" / ("Game" + std::to_string(game)) / "data", 10);
        files(drive / "users/steamuser/AppData/Roaming", 0);
    };
    const auto save = [&](const fs::path& folder) {
        files(folder, 0);
        std::ofstream(folder / "Game00.sav") << "MSD";
    };
    const char* roots[] = {".local/share/Steam/steamapps/compatdata/%/pfx", "Games/game%",
                           "Games/Heroic/Prefixes/game%", ".local/share/bottles/bottles/bottle%"};
    for (int number = 0; number < 120; ++number) {
        std::string root = roots[number % 4];
        root.replace(root.find('%'), 1, std::to_string(1000 + number));
        prefix(fs::path(home) / root / "drive_c");
    }
    save(fs::path(home) / ".local/share/Steam/steamapps/compatdata/1040/pfx/drive_c/Diablo/Save");
    prefix(fs::path(home) / ".wine/drive_c");
    save(fs::path(home) / ".wine/drive_c/GOG Games/Diablo/Save");
    save(fs::path(home) / "Games/Heroic/Diablo/Save");
    files(fs::path(home) / ".config/heroic/gog_store", 0);
    std::ofstream(home + "/.config/heroic/gog_store/installed.json")
        << R"({"installed": [{"platform": "windows", "install_path": ")" << home << R"(/Games/Heroic/Diablo"}]})";
    std::ofstream(home + "/.complete");
    return home;
}

void FindEverySave(benchmark::State& state, bool coldCache)
{
    finder::FinderOptions options;
    options.home = MakeBenchHome();
    options.budget = std::chrono::seconds(60);  // measure the whole walk
    std::size_t found = 0;
    for (auto _ : state) {
        if (coldCache) {
            state.PauseTiming();
            sync();
            std::ofstream("/proc/sys/vm/drop_caches") << "3";
            state.ResumeTiming();
        }
        found = finder::FindSaves(options).size();
    }
    state.counters["saves_found"] = benchmark::Counter(double(found));
    if (found != kBenchSaves)
        state.SkipWithError("not every save was found");
}

// The chooser's look for saves, on a warm cache.
void BM_FindSaves(benchmark::State& state)
{
    FindEverySave(state, false);
}
BENCHMARK(BM_FindSaves)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the kernel's caches dropped before each look (as root).
void BM_FindSavesColdCache(benchmark::State& state)
{
    if (access("/proc/sys/vm/drop_caches", W_OK) != 0) {
        state.SkipWithError("dropping the caches needs root");
        return;
    }
    FindEverySave(state, true);
}
BENCHMARK(BM_FindSavesColdCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
