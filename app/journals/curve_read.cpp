/*
 * Runs the curve windows' device exchanges as blocking sequences of ipc calls: the buffer division
 * read and write, the block-by-block curve read, the resume of the recording, and the stop-mask
 * write with read-back. Each sequence talks to the given canal and address and returns either a
 * plain result or a message string, which the window then shows. Every pause between steps goes
 * through pw::clock::sleep. Each write is checked by reading the value back after a settle delay.
 * readCurve reports progress only through the ReadEvents callbacks, which it calls on its own
 * thread.
 */
#include "journals/curve_read.h"

#include "io5309_protocol.h"
#include "journals/curve_samples.h"
#include "shell/services/clock.h"

namespace pw::curve {

namespace {

// Number of tries per block before readCurve gives up with BlockFailed.
constexpr int kAttempts = 3;
constexpr uint32_t kAfterBlockMs = 10;
constexpr uint32_t kResumeSettleMs = 500;
constexpr uint32_t kBeforeMaskMs = 200;
constexpr uint32_t kBeforeCheckMs = 100;
constexpr uint32_t kDivisionSettleMs = 200;
// Highest buffer number readCurve accepts. Anything outside 0..7 ends the read with BadBuffer
// before any block is requested.
constexpr int kLastBuffer = 7;
// Passed as the preparatory-command argument of ipcCmdRun by writeDivision; readDivision passes 0
// there.
constexpr uint8_t kAccessOpening = 1;  // preparatory command 1

// Skips the label when no operation callback was set, so callers may leave ReadEvents empty.
void say(const ReadEvents &e, const QString &text) {
    if (e.operation) e.operation(text);
}

// Three bytes when ipcGetExtendCurveParam replies 1, nothing otherwise. readCurve compares byte 0
// with the buffer it reads, and the window lights stopped buffers from byte 2 as a bit mask.
std::optional<std::array<uint8_t, 3>> extendedParams(PortHandle canal, uint16_t address) {
    std::array<uint8_t, 3> params{};
    if (ipcGetExtendCurveParam(canal, address, params.data()) != 1) return std::nullopt;
    return params;
}

// Returns nothing when the state is not read, so callers can tell an unknown state from an active
// recording.
std::optional<bool> recordingStopped(PortHandle canal, uint16_t address) {
    uint8_t state[IO5309_SENSOR_STATE_SIZE] = {};
    if (ipcGetSensorState(canal, address, state) != 1) return std::nullopt;
    return (state[1] & kRecordingStopped) != 0;
}

}  // namespace

// Bytes 1-2 of the reply are little-endian: 0x2C, 0x01 give recordsAfter 300.
std::optional<Division> readDivision(PortHandle canal, uint16_t address) {
    const uint8_t params[IO5309_PARAM_SIZE] = {};
    uint8_t reply[kBufferCountReply] = {};
    if (ipcCmdRun(canal, address, IO5309_CMD_CURVE_BUFFERS, params, reply, sizeof reply, 0, 0) != 1)
        return std::nullopt;
    return Division{reply[0], uint16_t(reply[1] | reply[2] << 8)};
}

bool writeDivision(PortHandle canal, uint16_t address, const Division &division) {
    // Packs recordsAfter low byte first, the same layout readDivision decodes, so a read-back
    // compares field by field.
    const uint8_t params[IO5309_PARAM_SIZE] = {division.buffers, uint8_t(division.recordsAfter),
                                               uint8_t(division.recordsAfter >> 8)};
    return ipcCmdRun(canal, address, IO5309_CMD_SET_CURVE_BUFFERS, params, nullptr, 0, kAccessOpening, 0) == 1;
}

QString readEndMessage(ReadEnd end) {
    switch (end) {
        case ReadEnd::StateUnread:
            return QStringLiteral("Состояние датчика не прочитано");
        case ReadEnd::ReadByOther:
            return QStringLiteral("Данные читаются другим контроллером, ожидайте завершения");
        case ReadEnd::BadBuffer:
            return QStringLiteral("Не правильный номер буфера кривой");
        default:
            return QString();
    }
}

// The checks run in this order, and each one ends the read at once with its ReadEnd: identity,
// state, another controller reading, buffer number. The recording callback fires before the buffer
// check, so the indicator updates even when the buffer number is then rejected.
ReadResult readCurve(PortHandle canal, uint16_t address, int samples, int buffer, const ReadEvents &events) {
    ReadResult r;
    if (ipcGetType(canal, address, &r.type) != 1) {
        r.end = ReadEnd::NoAnswer;
        return r;
    }
    uint8_t state[IO5309_SENSOR_STATE_SIZE] = {};
    if (ipcGetSensorState(canal, address, state) != 1) {
        r.end = ReadEnd::StateUnread;
        return r;
    }
    if (state[1] & kReadByOther) {
        r.end = ReadEnd::ReadByOther;
        return r;
    }
    if (events.recording) events.recording((state[1] & kRecordingStopped) != 0);
    if (buffer < 0 || buffer > kLastBuffer) {
        r.end = ReadEnd::BadBuffer;
        return r;
    }
    uint8_t first = 0;
    // Only these models read the extended parameters. When byte 0 equals the requested buffer, the
    // first block request carries first = 1, and the flag is cleared once that block is in.
    if (Is5309Model17Ver10(&r.type, 10) || Is5309Model18(&r.type, 0)) {
        const auto params = extendedParams(canal, address);
        if (params && (*params)[0] == buffer) first = 1;
    }
    say(events, QStringLiteral("Чтение"));
    // Partial blocks are dropped: 95 samples give 80, so blocks is 4. They are read as k = 4, 3,
    // 2, 1 and reported as the counts 80, 60, 40, 20.
    const int blocks = wholeBlockSamples(samples) / kBlockSamples;
    r.raw.reserve(blocks * kBlockSamples * kSampleBytes);
    for (int k = blocks; k >= 1; --k) {
        // Checked only between blocks, so a stop takes effect after the block in progress; raw
        // keeps the blocks already read.
        if (events.stopRequested && events.stopRequested()) {
            r.end = ReadEnd::Stopped;
            return r;
        }
        uint8_t block[IO5309_CURVE_BLOCK_SIZE];
        bool read = false;
        // Every failed attempt, the last included, shows the retry label. After three failures the
        // label becomes Error.
        for (int attempt = 0; attempt < kAttempts && !read; ++attempt) {
            read = ipcGetFormCurve(canal, address, uint16_t(k), block, first, uint8_t(buffer)) == 1;
            if (!read) say(events, QStringLiteral("Повтор"));
        }
        if (!read) {
            say(events, QStringLiteral("Error"));
            r.end = ReadEnd::BlockFailed;
            return r;
        }
        first = 0;
        say(events, QString::number(k * kBlockSamples));
        // Appends the whole block buffer, so raw grows by one block per k, in the order read.
        r.raw.append(reinterpret_cast<const char *>(block), sizeof block);
        pw::clock::sleep(kAfterBlockMs);
    }
    say(events, QStringLiteral("OK"));
    // Read once all blocks are in. A failure here leaves the optional empty while end stays Done.
    r.params = extendedParams(canal, address);
    r.recordingStopped = recordingStopped(canal, address);
    return r;
}

// Stops at the first step when the restore command does not reply 1. Otherwise the state read
// after 500 ms picks one of three messages, and only the active-recording one is not an error.
ResumeResult resumeRecording(PortHandle canal, uint16_t address) {
    ResumeResult r;
    r.sent = ipcRestoreCrashCurve(canal, address) == 1;
    if (!r.sent) return r;
    r.params = extendedParams(canal, address);
    pw::clock::sleep(kResumeSettleMs);
    r.recordingStopped = recordingStopped(canal, address);
    if (!r.recordingStopped) {
        r.message = QStringLiteral("Состояние записи кривой не прочитано");
    } else if (*r.recordingStopped) {
        r.message = QStringLiteral("Возобновление запись кривой не выполнено");
    } else {
        r.message = QStringLiteral("Запись кривой активизированна");
        r.messageIsError = false;
    }
    return r;
}

// The identity serves only as a presence check: without it nothing is returned and the extended
// parameters are not requested.
std::optional<std::array<uint8_t, 3>> readStoppedBuffers(PortHandle canal, uint16_t address) {
    SensorType type{};
    if (ipcGetType(canal, address, &type) != 1) return std::nullopt;
    return extendedParams(canal, address);
}

// The mask is two bytes, little-endian. The identity is requested only after the mask was read, so
// typeRead is false whenever ok is.
MaskRead readStopMask(PortHandle canal, uint16_t address) {
    MaskRead r;
    pw::clock::sleep(kBeforeMaskMs);
    uint8_t mask[IO5309_STOP_MASK_SIZE] = {};
    r.ok = ipcGetStopWriteCurveMask(canal, address, mask) == 1;
    if (!r.ok) return r;
    r.mask = uint16_t(mask[0] | mask[1] << 8);
    r.typeRead = ipcGetType(canal, address, &r.type) == 1;
    return r;
}

// The write's own return value is ignored; the read-back alone decides. checking runs between the
// two pauses, before the read. An empty string means the bytes read back equal those written.
QString writeStopMask(PortHandle canal, uint16_t address, uint16_t mask, const std::function<void()> &checking) {
    const uint8_t bytes[IO5309_STOP_MASK_SIZE] = {uint8_t(mask), uint8_t(mask >> 8)};
    ipcSetStopWriteCurveMask(canal, address, bytes);  // the read back tells
    pw::clock::sleep(kBeforeMaskMs);
    if (checking) checking();
    pw::clock::sleep(kBeforeCheckMs);
    uint8_t back[IO5309_STOP_MASK_SIZE] = {};
    if (ipcGetStopWriteCurveMask(canal, address, back) != 1) return stopMaskReadError();
    if (back[0] != bytes[0] || back[1] != bytes[1]) return readNotAsWritten();
    return QString();
}

// Returns a message for each failure: write refused, read-back missing, or a field that differs.
// Returns an empty string on success.
QString writeAndCheckDivision(PortHandle canal, uint16_t address, const Division &division) {
    if (!writeDivision(canal, address, division)) return QStringLiteral("Ошибка записи колличества буферов кривой");
    pw::clock::sleep(kDivisionSettleMs);
    const auto back = readDivision(canal, address);
    if (!back) return bufferCountReadError();
    if (back->buffers != division.buffers || back->recordsAfter != division.recordsAfter) return readNotAsWritten();
    return QString();
}

QString bufferCountReadError() { return QStringLiteral("Ошибка чтения колличества буферов кривой"); }
QString stopMaskReadError() { return QStringLiteral("Конфигурация останова аварийной кривой не получена"); }
QString readNotAsWritten() { return QStringLiteral("Чтение не адекватно записи"); }

}  // namespace pw::curve
