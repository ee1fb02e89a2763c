// Composes the status report for the *.part.met files of DIR through the report code itself
// (no process start, no settings, no network facts) and prints the time per file and the
// process's peak RSS. The whole-program measurement is report_speed.sh.
//
//   bench_report_compose DIR [ROUNDS=5]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "emule/PartMetFile.h"
#include "report/StatusReport.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    statusreport::StatusReportInputs inputs;
    inputs.Nickname = "bench";
    inputs.TempDirs = {argv[1]};
    inputs.OnlineSig = {"1", "Server", "10.0.0.1", "4661", "10.0", "2.0", "3"};
    inputs.LocalIp = "192.168.0.2";
    inputs.DecimalSeparator = statusreport::UserDecimalSeparator();

    double best = 1e30;
    std::size_t rows = 0;
    std::size_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        TPartMetFile reader;
        const auto start = std::chrono::steady_clock::now();
        const statusreport::ReportBuffer report = statusreport::ComposeStatusReport(inputs, reader);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
        rows = report.size() - 12;  // head 3, connected block 6, table header, totals, footer
        bytes = 0;
        for (const std::string_view line : report) {
            bytes += line.size() + 2;
        }
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const std::size_t files = statusreport::ListPartMetFiles(inputs.TempDirs).size();
    std::printf("files %zu rows %zu report %zu bytes\n", files, rows, bytes);
    std::printf("best of %d: %.3f ms total, %.2f us per file\n", rounds, best * 1e3,
                files ? best * 1e6 / static_cast<double>(files) : 0.0);
    std::printf("peak RSS %ld KiB\n", usage.ru_maxrss);
    return 0;
}
