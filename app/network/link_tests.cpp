// The loopback test and the canal test.
#include "network/link_tests.h"

#include <cstring>
#include <vector>

namespace pw::net {

std::array<uint8_t, 20> loopbackPattern() {
    return {0x00, 0xFF, 0xF0, 0x0F, 0x07, 0x70, 0x50, 0x05, 0x90, 0x09,
            0x00, 0xFF, 0xF0, 0x0F, 0x07, 0x70, 0x50, 0x05, 0x90, 0x09};
}

namespace {

// Closes the canals a run opened on every way out.
struct OpenCanals {
    // Only handles that opened are stored, so the destructor closes exactly those.
    std::vector<PortHandle> handles;
    ~OpenCanals() {
        for (PortHandle h : handles) comCloseDevice(h);
    }
};

// How many bytes of the pattern came back, read one at a time, so a
// transfer that lost a byte is told from one where nothing came.
size_t readBack(PortHandle destination, std::array<uint8_t, 20> &got) {
    size_t n = 0;
    while (n < got.size() && _comReadData(destination, &got[n], 1) == 1) ++n;
    return n;
}

}  // namespace

bool runLoopback(const LoopbackSettings &settings, LoopbackSink &sink, const RunControl &control) {
    sink.resetResults();
    if (settings.source == settings.destination) {
        sink.message(QStringLiteral("Не правильный выбор COM портов"));
        return false;
    }
    // The guard exists before either port opens, so every later return closes whatever did open.
    OpenCanals open;
    const PortHandle source = comOpenDevice(settings.source, 1200, CANAL_DIRECT, RTS_NONE, nullptr);
    if (source != IO5309_INVALID_HANDLE) open.handles.push_back(source);
    const PortHandle destination = comOpenDevice(settings.destination, 1200, CANAL_DIRECT, RTS_NONE, nullptr);
    if (destination != IO5309_INVALID_HANDLE) open.handles.push_back(destination);
    // When only one port opened, it is closed by the guard on this return.
    if (source == IO5309_INVALID_HANDLE || destination == IO5309_INVALID_HANDLE) {
        sink.message(QStringLiteral("Не могу открыть один из выбранных COM портов"));
        return false;
    }
    const std::array<uint8_t, 20> pattern = loopbackPattern();
    for (int i = 0; i < kLinkTestSpeedCount; ++i) {
        // A stop, checked before each speed and around each cycle, returns false without showing
        // "End".
        if (control.stopRequested()) return false;
        // Unchecked speeds keep the "not run" state set by resetResults.
        if (!settings.checked[static_cast<size_t>(i)]) continue;
        const uint32_t speed = kLinkTestSpeeds[static_cast<size_t>(i)];
        if (comSetSpeed(source, speed) != 1) {
            sink.message(QStringLiteral("Не могу установить скорость %1 в порту источнике").arg(speed));
            return false;
        }
        if (comSetSpeed(destination, speed) != 1) {
            sink.message(QStringLiteral("Не могу установить скорость %1 в порту приемнике").arg(speed));
            return false;
        }
        int mismatches = 0;
        bool readFailed = false;
        // c < cycles: a count of 0 (or one below it) runs no cycle at all.
        for (int64_t c = 0; c < settings.cycles; ++c) {
            sink.cycleText(QString::number(c + 1));
            if (control.stopRequested()) return false;
            const bool written = _comSendData(source, pattern.data(), static_cast<uint32_t>(pattern.size())) == 1;
            std::array<uint8_t, 20> got{};
            const size_t n = written ? readBack(destination, got) : 0;
            if (control.stopRequested()) return false;
            if (!written) {
                // The speed cannot be judged: failed, and on to the next.
                sink.message(QStringLiteral("Почемуто не пишется в  COM порт"));
                readFailed = true;
                break;
            }
            // A cycle that got nothing marks the speed failed, but the remaining cycles still run.
            // With 3 cycles, where the second returns only 19 bytes, the speed is reported Failed
            // with 1 error.
            if (n == 0)
                readFailed = true;
            else if (n < got.size() || got != pattern)
                ++mismatches;
        }
        // A read failure outranks mismatches and is reported with an error count of 0.
        if (readFailed)
            sink.speedResult(i, SpeedState::Failed, 0);
        else if (mismatches > 0)
            sink.speedResult(i, SpeedState::Failed, mismatches);
        else
            sink.speedResult(i, SpeedState::Passed, 0);
    }
    sink.cycleText(QStringLiteral("End"));
    return true;
}

QString deviceText(const SensorType &identity) {
    uint8_t b[sizeof(SensorType)];
    std::memcpy(b, &identity, sizeof b);
    // The raw bytes of SensorType are read: the first two form the type code, low byte first, so
    // bytes 09 53 give 0x5309, which selects the "ИПЦ" format.
    const unsigned typeCode = static_cast<unsigned>(b[0] | b[1] << 8);
    if (typeCode == 0x5309)
        return QStringLiteral("ИПЦ ") + QString::asprintf("%X-%X-%d.%d", typeCode, unsigned{b[2]},
                                                         int{identity.Version}, int{identity.Revision});
    return QString::asprintf("VX %X-%X.%X", typeCode, unsigned{b[2]}, unsigned{b[3]});
}

bool searchDevice(CanalTestSink &sink, const std::function<PortHandle(uint32_t)> &open, FoundDevice &out) {
    uint32_t ports[32] = {};
    const uint32_t count = comGetFree(ports, 32);
    // Only the first 32 free ports are tried, in the order comGetFree gives them. The first one
    // that passes every step is kept open and reported; each other opened canal is closed.
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        const PortHandle canal = open(ports[i]);
        if (canal == IO5309_INVALID_HANDLE) continue;
        uint32_t speed = 0;
        if (comCheckDeviceAllSpeed(canal, &speed) != 1) {
            comCloseDevice(canal);
            continue;
        }
        // The canal is set to the detected speed before the type and address queries at address
        // 255.
        comSetSpeed(canal, speed);
        SensorType identity{};
        // A type query counts as failed only when it returns 0, while the address query must
        // return exactly 1.
        if (kvGetType(canal, 255, &identity) == 0) {
            sink.error(QStringLiteral("Операция запроса типа окончилась неудачно"));
            comCloseDevice(canal);
            continue;
        }
        uint16_t address = 0;
        if (kvGetAddress(canal, 255, &address) != 1) {
            sink.error(QStringLiteral("Операция запроса адреса окончилась неудачно"));
            comCloseDevice(canal);
            continue;
        }
        out.canal = canal;
        out.address = address;
        out.speed = speed;
        out.identity = identity;
        const char *name = comGetPortName(canal);
        sink.found(out, QString::fromUtf8(name ? name : ""));
        return true;
    }
    return false;
}

namespace {

// The probe: a pause, the address query, a pause.
bool probe(const FoundDevice &d, const RunControl &control) {
    // The result of wait is ignored here, so a stop does not cut the probe short; callers check
    // stopRequested themselves.
    control.wait(50);
    uint16_t address = 0;
    const bool answered = kvGetAddress(d.canal, d.address, &address) == 1;
    control.wait(50);
    return answered;
}

// Up to 5 attempts to bring the device and the PC to a speed.
bool changeSpeed(const FoundDevice &d, uint32_t speed, int &failedChanges, const RunControl &control) {
    // A refused ipcSetSpeed retries without counting. A device that took the command but is then
    // silent counts in failedChanges, and the PC port goes back to the speed it had.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (control.stopRequested()) return false;
        const uint32_t noted = comGetSpeed(d.canal);
        ipcSetSpeed(d.canal, d.address, speed);  // the first may be lost to a device still busy
        if (ipcSetSpeed(d.canal, d.address, speed) != 1) continue;
        control.wait(20);
        // The PC port follows only after the device accepted the speed, with 20 ms pauses on each
        // side.
        comSetSpeed(d.canal, speed);
        control.wait(20);
        if (probe(d, control)) return true;
        comSetSpeed(d.canal, noted);
        ++failedChanges;
    }
    return false;
}

// The device back at its found speed: set from where the last pass left
// it, and when it is silent there, sought at each listed speed.
bool restoreSpeed(const FoundDevice &d, const RunControl &control) {
    // This first assumes the device and PC are still at the last speed tried and sends the command
    // there. When the device is then silent at its found speed, each other listed speed is probed;
    // the first that answers gets the command again, and a final probe at the found speed decides
    // the result.
    ipcSetSpeed(d.canal, d.address, d.speed);
    control.wait(20);
    comSetSpeed(d.canal, d.speed);
    if (probe(d, control)) return true;
    for (uint32_t speed : kLinkTestSpeeds) {
        if (speed == d.speed) continue;
        comSetSpeed(d.canal, speed);
        if (!probe(d, control)) continue;
        ipcSetSpeed(d.canal, d.address, d.speed);
        control.wait(20);
        comSetSpeed(d.canal, d.speed);
        return probe(d, control);
    }
    return false;
}

}  // namespace

QString deviceNotRestoredText(uint32_t speed) {
    return QStringLiteral("Устройство не отвечает на скорости %1: верните его скорость вручную").arg(speed);
}

bool runCanalCycles(const CanalTestSettings &settings, const FoundDevice &d, CanalTestSink &sink,
                    const RunControl &control) {
    // failedChanges runs over the whole run, so waitChange reports a running total.
    int failedChanges = 0;
    // Error counts per speed carry across cycles, so a speed that lost one packet in cycle 1 is
    // still reported Failed in cycles 2 and 3.
    std::array<int, 8> errors{};
    for (int64_t done = 0; done < settings.cycles && !control.stopRequested(); ++done) {
        sink.cycle(static_cast<int>(done + 1));
        const int64_t packets = settings.packets;
        for (int i = 0; i < kLinkTestSpeedCount && !control.stopRequested(); ++i) {
            const size_t index = static_cast<size_t>(i);
            if (!settings.checked[index]) continue;
            const uint32_t speed = kLinkTestSpeeds[index];
            const int before = failedChanges;
            if (!changeSpeed(d, speed, failedChanges, control)) {
                // An unreachable speed skips its packets. The next speed's change starts from
                // wherever the device was left.
                sink.speedResult(i, SpeedState::Failed);
                continue;
            }
            if (failedChanges > before) sink.waitChange(failedChanges, speed);
            sink.speed(speed);
            for (int64_t k = 1; k <= packets && !control.stopRequested(); ++k) {
                const bool answered = probe(d, control);
                sink.packet(static_cast<int>(k), answered, d.address);
                if (!answered) sink.speedErrors(i, ++errors[index]);
            }
            sink.speedResult(i, errors[index] > 0 ? SpeedState::Failed : SpeedState::Passed);
        }
        sink.cycleDone();
    }
    // The restore runs after a stop or failed speeds too, so the device is always sent back to its
    // found speed.
    if (restoreSpeed(d, control)) return true;
    sink.error(deviceNotRestoredText(d.speed));
    return false;
}

}  // namespace pw::net
