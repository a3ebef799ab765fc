// Micro-benchmarks of the hot paths of one exchange.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "devsim/frame.h"
#include "frame.h"
#include "io5309.h"
#include "reply_reader.h"

namespace {

// Times io5309::frameCrc over a 14-byte buffer whose first seven bytes are set and whose rest are
// zero.
void FrameChecksum(benchmark::State &state) {
    uint8_t bytes[14] = {0, 0, 1, 0, 7, 0xFF, 0x0F};
    for (auto _ : state) benchmark::DoNotOptimize(io5309::frameCrc(bytes, sizeof bytes));
}
BENCHMARK(FrameChecksum);

// Builds the 18-byte request for address 1, command 7 into the same frame each time; passing frame
// to DoNotOptimize keeps the build from being dropped.
void RequestBuilding(benchmark::State &state) {
    uint8_t frame[18];
    const uint8_t params[9] = {0xFF, 0x0F};
    for (auto _ : state) {
        io5309::buildRequest(frame, 1, 7, params);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(RequestBuilding);

void ReplyParsing(benchmark::State &state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const auto bytes = devsim::encodeReply({0, std::vector<uint8_t>(std::max<uint32_t>(n, 10), 0x33)}).bytes();
    std::vector<uint8_t> dest(n);
    PortStatistics stats{};
    for (auto _ : state) {
        // A new source each iteration, so every parse starts from the reply's first byte.
        io5309::MemoryByteSource source(bytes.data(), bytes.size());
        io5309::ReplyRequest request;
        request.destination = dest.data();
        request.expected = n;
        benchmark::DoNotOptimize(io5309::readReply(source, stats, request));
    }
}
// The sizes follow exchangeWireBytes' counting: 10 fits the header alone, 142 adds 9 full 14-byte
// chunks and a final one of 6, and 250 adds 17 full chunks and a final one of 2.
BENCHMARK(ReplyParsing)->Arg(10)->Arg(142)->Arg(250);

void TrueData(benchmark::State &state) {
    const uint16_t mask = 0x07FF;
    std::vector<uint8_t> reply(datGetDataSize(mask), 0x21);
    std::vector<uint8_t> out(datGetRealDataSize(mask));
    for (auto _ : state) {
        datGetTrueData(out.data(), reply.data(), mask, 0x17);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(TrueData);

}  // namespace

BENCHMARK_MAIN();
