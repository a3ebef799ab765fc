// The logic of the two link tests, with no window: the loopback test
// ("Ping": a fixed pattern from one local port to another over a cable,
// damaged transfers counted at each chosen speed) and the canal test
// ("Тестирование": one device found on the free ports, then switched from
// speed to speed and queried). Both run on a worker and report through a
// sink; the window hands the reports to the GUI thread.
// Any thread (one run per sink).
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "io5309.h"

namespace pw::net {

inline constexpr std::array<uint32_t, 8> kLinkTestSpeeds = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr int kLinkTestSpeedCount = static_cast<int>(kLinkTestSpeeds.size());

enum class SpeedState { NotRun, Passed, Failed };

// 00 FF F0 0F 07 70 50 05 90 09, twice.
std::array<uint8_t, 20> loopbackPattern();

// Stops a run and waits through the program's clock; tests pass their own.
struct RunControl {
    std::function<bool()> stopRequested = [] { return false; };
    // A prescribed pause; false when a stop came during it.
    std::function<bool(uint32_t)> wait = [](uint32_t) { return true; };
};

// ---- the loopback test ----

struct LoopbackSettings {
    uint32_t source = 0;       // port numbers
    uint32_t destination = 0;
    int64_t cycles = 3;        // "Циклов", 0..99999
    std::array<bool, 8> checked{true, true, true, true, true, true, true, true};
};

class LoopbackSink {
public:
    virtual ~LoopbackSink() = default;
    // The cycle display: the cycle number, or "End".
    virtual void cycleText(const QString &text) = 0;
    // Every indicator "not run", every error count blank.
    virtual void resetResults() = 0;
    // A speed's indicator, and its error count (shown when errors > 0).
    virtual void speedResult(int index, SpeedState state, int errors) = 0;
    // A message box of the test.
    virtual void message(const QString &text) = 0;
};

// One run; every end closes the ports it opened. Returns true when it
// reached "End".
bool runLoopback(const LoopbackSettings &settings, LoopbackSink &sink, const RunControl &control);

// ---- the canal test ----

struct CanalTestSettings {
    int64_t cycles = 3;    // "Циклов"
    int64_t packets = 20;  // "Пакетов"
    uint32_t modeRTS = RTS_NONE;
    std::array<bool, 8> checked{true, true, true, true, true, true, true, true};
};

// What a search found.
struct FoundDevice {
    PortHandle canal = IO5309_INVALID_HANDLE;
    uint16_t address = 0;
    uint32_t speed = 0;
    SensorType identity{};
};

// "ИПЦ %X-%X-%d.%d" of a transducer, "VX %X-%X.%X" of a module.
QString deviceText(const SensorType &identity);

class CanalTestSink {
public:
    virtual ~CanalTestSink() = default;
    virtual void error(const QString &text) = 0;
    virtual void progress(const QString &text) = 0;
    virtual void found(const FoundDevice &device, const QString &portName) = 0;
    virtual void cycle(int number) = 0;
    virtual void speed(uint32_t baud) = 0;
    virtual void waitChange(int total, uint32_t baud) = 0;
    virtual void packet(int k, bool answered, uint16_t address) = 0;
    virtual void speedErrors(int index, int errors) = 0;
    virtual void speedResult(int index, SpeedState state) = 0;
    virtual void cycleDone() = 0;
};

// Seeks one device on the free ports (comGetFree of 32, in ascending
// order): the canal is opened by open (the working canal's rule), probed
// at every speed, asked its type and address. The found canal stays open.
bool searchDevice(CanalTestSink &sink, const std::function<PortHandle(uint32_t port)> &open, FoundDevice &out);

// The cycles over the checked speeds on a found device, then the device is
// set back to its found speed. When it is then silent at that speed it is
// sought at each listed speed and set back from there; true when it
// answers at its found speed in the end.
bool runCanalCycles(const CanalTestSettings &settings, const FoundDevice &device, CanalTestSink &sink,
                    const RunControl &control);

// The text shown when the device could not be brought back.
QString deviceNotRestoredText(uint32_t speed);

}  // namespace pw::net
