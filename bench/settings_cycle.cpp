// A report cycle's reading of eMule's directory when eMule's settings file is large: the
// cycle's Collect (the settings file read once, the signature switched on in it in place,
// onlinesig.dat, the settings' values, the network facts) and the report composed, on a
// generated directory. Each round starts from the signature off, so each one writes (a first
// cycle's work), or with "on" from the signature on (every later cycle's). Prints the best and
// the median round and the process's peak RSS.
//
//   bench_settings_cycle [MEGABYTES=4] [ROUNDS=20] [off|on]
//
// The file is filler sections of short keys with eMule's own [eMule] section last (the farthest
// for every lookup). Above the bound (4 MB) the file is refused unread: a round then shows what
// a cycle costs when it meets one.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/PollingCycle.h"

namespace {

namespace fs = std::filesystem;

// Written piece by piece, so that the bench itself holds none of it; answers where the value of
// OnlineSignature stands.
std::streamoff WriteSettingsOfSize(const fs::path& path, std::size_t bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string eMule =
        "[eMule]\r\nAppVersion=0.50a\r\nNick=Bench\r\nTempDir=Temp\r\nIncomingDir=Incoming\r\n"
        "OnlineSignature=0\r\n";
    std::size_t size = 0;
    for (int section = 0; size + eMule.size() + 64 < bytes; ++section) {
        std::string lines = "[Filler" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < 200 && size + lines.size() + eMule.size() + 64 < bytes; ++key) {
            lines += "Key" + std::to_string(key) + "=value of some length " +
                     std::to_string(section * 1000 + key) + "\r\n";
        }
        file << lines;
        size += lines.size();
    }
    file << eMule;
    return static_cast<std::streamoff>(size + eMule.size() - 3);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 4.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const char startState = argc > 3 && std::string(argv[3]) == "on" ? '1' : '0';

    char pattern[] = "/tmp/tolvane-bench-settings-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const fs::path emuleDir = work / "emule";
    fs::create_directories(emuleDir / "Temp");
    fs::create_directories(emuleDir / "Incoming");
    WriteFile(emuleDir / "onlinesig.dat", "1|Bench Server|10.0.0.1|4661\n12.5|3.0|7");
    const fs::path settingsFile = emuleDir / "preferences.ini";
    const std::streamoff signature =
        WriteSettingsOfSize(settingsFile, static_cast<std::size_t>(megabytes * 1024 * 1024));

    Settings fields;
    fields.emuleDir = QString::fromStdString(emuleDir.string() + "/");
    ReportSteps steps;
    steps.HistoryFile = work / "downloads.json";
    steps.NetworkFacts.DnsServers = [] {
        return std::optional<std::vector<std::string>>({"192.0.2.53"});
    };
    std::vector<double> times;
    std::size_t warnings = 0;
    bool switchedOn = false;
    for (int round = 0; round < rounds; ++round) {
        std::fstream(settingsFile, std::ios::in | std::ios::out | std::ios::binary).seekp(signature)
            << startState;
        CycleFacts facts;
        const auto start = std::chrono::steady_clock::now();
        steps.Collect(fields, facts);
        const ComposedReport report = steps.Compose(facts);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        times.push_back(elapsed.count());
        warnings = facts.Warnings.size();
        switchedOn = OnlineSignatureIsOn(ReadEmuleSettingsFile(emuleDir));
        if (report.Memo2.empty()) {
            std::fprintf(stderr, "no report composed\n");
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("settings file %ju bytes, %d rounds, signature switched on: %s, warnings %zu\n",
                fs::file_size(settingsFile), rounds, switchedOn ? "yes" : "no", warnings);
    std::printf("cycle: best %.2f ms, median %.2f ms\n", times.front() * 1e3,
                times[times.size() / 2] * 1e3);
    std::printf("peak RSS %ld KiB\n", usage.ru_maxrss);
    fs::remove_all(work);
    return 0;
}
