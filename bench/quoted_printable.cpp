// Quoted-printable encoding of a report's body parts, read from files of source lines (a part
// as it is before encoding: the page from `tolvane-nox --report`, or the parts of a mail the
// sink saved, decoded). The page's "=" every few bytes and the text part's long literal runs
// stress the encoder differently, so each file is measured on its own. Counters are per
// source byte.
//
//   bench_quoted_printable [--benchmark_...] FILE...

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mail/message/MimePart.h"
#include "mail/message/QuotedPrintable.h"
#include "platform/TextLines.h"

namespace {

struct Source {
    TextLines lines;
    std::size_t bytes = 0;
};

// Lines as the mail holds them: without their CR LF or LF.
Source ReadLines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Source source;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos) {
            stop = text.size();
        }
        std::size_t lineEnd = stop;
        if (lineEnd > start && text[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        source.lines.push_back(std::string_view(text).substr(start, lineEnd - start));
        source.bytes += lineEnd - start;
        start = stop + 1;
    }
    return source;
}

void SetCounters(benchmark::State& state, const Source& source, std::size_t written) {
    const auto bytes = static_cast<double>(source.bytes);
    // Shown in seconds with an SI prefix: "812.3p" is 0.81 ns per byte.
    state.counters["per_byte"] = benchmark::Counter(
        bytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["out_MB"] = static_cast<double>(written) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.bytes));
}

// The encoder alone, line after line into room reused once it is 256 KiB full, as the data
// window is.
void EncodeLines(benchmark::State& state, const Source& source) {
    constexpr std::size_t kWindow = 256 * 1024;
    std::string room(kWindow + 2 * (76 + kQuotedPrintableSpare + 2), '\0');
    std::size_t written = 0;
    for (auto _ : state) {
        char* to = room.data();
        written = 0;
        for (const std::string_view line : source.lines) {
            const char* from = line.data();
            const char* const end = from + line.size();
            do {
                to = EncodeQuotedPrintableLine(to, from, end);
                *to++ = '\r';
                *to++ = '\n';
                if (to >= room.data() + kWindow) {
                    written += static_cast<std::size_t>(to - room.data());
                    to = room.data();
                }
            } while (from < end);
        }
        written += static_cast<std::size_t>(to - room.data());
        benchmark::DoNotOptimize(room.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, source, written);
}

// The whole wire path of a text part: dot-stuffing and line ends too, in the data pump's
// 256 KiB windows.
void WriteWire(benchmark::State& state, const Source& source) {
    const mime::MimePart part = mime::TextPart("text/html", "utf-8", source.lines);
    std::string window;
    std::size_t written = 0;
    for (auto _ : state) {
        mime::MimeWriter writer(part, mime::MimeWriter::Scope::Body);
        written = 0;
        do {
            window.clear();
            writer.AppendWire(window, 256 * 1024);
            written += window.size();
        } while (!writer.Done());
        benchmark::DoNotOptimize(window.data());
    }
    SetCounters(state, source, written);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--benchmark_...] FILE...\n", argv[0]);
        return 2;
    }
    // Held until the runs are over: the benchmarks refer to them.
    std::vector<Source> sources;
    sources.reserve(static_cast<std::size_t>(argc - 1));
    for (int i = 1; i < argc; ++i) {
        sources.push_back(ReadLines(argv[i]));
        const Source& source = sources.back();
        const std::string name = std::string(argv[i]).substr(std::string(argv[i]).rfind('/') + 1);
        benchmark::RegisterBenchmark(("Encode/" + name).c_str(), EncodeLines, source);
        benchmark::RegisterBenchmark(("Wire/" + name).c_str(), WriteWire, source);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
