// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Start-up and idle cost of programs side by side, on the X server in
// $DISPLAY: startup_bench <runs> <idle seconds> <name=program>...
//
// Start-up is the time from fork to the first frame the program draws into
// its first mapped top-level window (seen through the DAMAGE extension), and
// the peak resident memory until then. The programs run in turns, so that
// drift of the machine hits all alike; the report gives each program's
// median and the medians of its per-turn ratios to the first program named
// after it. Idle is the CPU time a program uses while its window just sits
// there for the given time after it has started.

#include <ctime>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    std::string name;
    std::string path;
    std::vector<double> startMs;
    std::vector<double> peakKb;
    double idleCpuMs = 0;
};

struct Sample {
    double startMs = -1;
    double peakKb = 0;
    double idleCpuMs = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The CPU time a process has used so far, to the nanosecond (the clock
// ticks of /proc/<pid>/stat are 10 ms, too coarse for an idle window).
double CpuMs(pid_t pid)
{
    clockid_t clock = 0;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return 0;
    return double(used.tv_sec) * 1000.0 + double(used.tv_nsec) / 1e6;
}

class Display {
public:
    Display()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            std::fprintf(stderr, "cannot reach the X server in $DISPLAY\n");
            std::exit(2);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr);
        m_damageEvent = xcb_get_extension_data(m_connection, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }

    ~Display() { xcb_disconnect(m_connection); }

    // Starts the program and waits for its first frame; then, if asked,
    // leaves it idle for a while; then ends it.
    Sample Measure(const std::string& path, int idleSeconds)
    {
        Sample sample;
        const auto start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }

        std::map<xcb_window_t, xcb_damage_damage_t> watched;
        xcb_window_t mapped = XCB_NONE;
        while (sample.startMs < 0) {
            xcb_generic_event_t* event = xcb_wait_for_event(m_connection);
            if (!event)
                break;
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
                xcb_damage_create(m_connection, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                watched[created->window] = damage;
                xcb_flush(m_connection);
            } else if (type == XCB_MAP_NOTIFY && mapped == XCB_NONE) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect && watched.count(map->window))
                    mapped = map->window;
            } else if (type == m_damageEvent) {
                const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                if (damage->drawable == mapped)
                    sample.startMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                xcb_damage_subtract(m_connection, damage->damage, XCB_NONE, XCB_NONE);
                xcb_flush(m_connection);
            }
            free(event);
        }

        if (idleSeconds > 0) {
            // Counted from 1.5 s after the first frame: what start-up
            // leaves to finish (fonts, the window manager's answers) is not idling.
            usleep(1'500'000);
            const double before = CpuMs(child);
            sleep(static_cast<unsigned>(idleSeconds));
            sample.idleCpuMs = CpuMs(child) - before;
        }
        kill(child, SIGKILL);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        sample.peakKb = double(usage.ru_maxrss);
        for (const auto& [window, damage] : watched)
            xcb_damage_destroy(m_connection, damage);
        xcb_flush(m_connection);
        return sample;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    uint8_t m_damageEvent;
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: startup_bench <runs> <idle seconds> <name=program>...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int idleSeconds = std::atoi(argv[2]);
    std::vector<Program> programs;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto equals = argument.find('=');
        programs.push_back({argument.substr(0, equals), argument.substr(equals + 1), {}, {}, 0});
    }

    Display display;
    for (auto& program : programs)  // warm the page cache
        display.Measure(program.path, 0);
    for (int run = 0; run < runs; ++run) {
        // Turns alternate their order, so that no program always goes first.
        for (size_t k = 0; k < programs.size(); ++k) {
            Program& program = programs[run % 2 ? programs.size() - 1 - k : k];
            const Sample sample = display.Measure(program.path, 0);
            program.startMs.push_back(sample.startMs);
            program.peakKb.push_back(sample.peakKb);
        }
    }
    if (idleSeconds > 0) {
        for (auto& program : programs)
            program.idleCpuMs = display.Measure(program.path, idleSeconds).idleCpuMs;
    }

    std::printf("%-12s %12s %14s %16s\n", "program", "first frame", "peak memory", "idle CPU");
    for (const auto& program : programs) {
        std::printf("%-12s %9.1f ms %11.0f KB %10.1f ms/%ds\n", program.name.c_str(), Median(program.startMs),
                    Median(program.peakKb), program.idleCpuMs, idleSeconds);
    }
    std::printf("\nmedian of per-turn ratios, first program to each other:\n");
    for (size_t other = 1; other < programs.size(); ++other) {
        std::vector<double> time;
        std::vector<double> memory;
        for (int run = 0; run < runs; ++run) {
            time.push_back(programs[0].startMs[run] / programs[other].startMs[run]);
            memory.push_back(programs[0].peakKb[run] / programs[other].peakKb[run]);
        }
        std::printf("%s / %s: time %.3f, peak memory %.3f\n", programs[0].name.c_str(),
                    programs[other].name.c_str(), Median(time), Median(memory));
    }
    return 0;
}
