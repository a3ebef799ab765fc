// The curve windows' device work, without a window: the buffer count
// (command 34), the read of a buffer's samples block by block with its
// retries and its stop, the resume of the recording, and the stop-mask and
// memory-division exchanges of the stop configuration. Each sequence runs
// on the worker of a job and reports through the callbacks it is given;
// every pause goes through pw::clock.
//
// Any thread (the callbacks are called on the calling thread).
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "io5309.h"

namespace pw::curve {

// Command 34: byte 0 the buffer count, bytes 1-2 the records kept after an
// emergency. Nothing when the device does not answer.
struct Division {
    uint8_t buffers = 0;
    uint16_t recordsAfter = 0;
};
std::optional<Division> readDivision(PortHandle canal, uint16_t address);
// Command 45 (with the access opening, no reply).
bool writeDivision(PortHandle canal, uint16_t address, const Division &division);

// Sensor state byte 1.
inline constexpr uint8_t kRecordingStopped = 0x80;
inline constexpr uint8_t kReadByOther = 0x40;

// Why a read ended.
enum class ReadEnd {
    Done,
    NoAnswer,     // the identity was not read
    StateUnread,  // "Состояние датчика не прочитано"
    ReadByOther,  // "Данные читаются другим контроллером, ожидайте завершения"
    BadBuffer,    // "Не правильный номер буфера кривой"
    BlockFailed,  // three failed attempts at a block ("Error")
    Stopped,      // a stop was asked for (nothing is shown)
};
QString readEndMessage(ReadEnd end);  // empty for Done, NoAnswer, BlockFailed and Stopped

struct ReadEvents {
    std::function<void(const QString &)> operation;  // the operation label: "Чтение", counts, "Повтор", "OK", "Error"
    std::function<void(bool stopped)> recording;  // the recording indicator, from the sensor state
    std::function<bool()> stopRequested;          // tested before each block
};

struct ReadResult {
    ReadEnd end = ReadEnd::Done;
    SensorType type{};
    QByteArray raw;  // the samples in the order read (blocks k down to 1)
    // After a read that went well: the extended parameters and the
    // recording state read again.
    std::optional<std::array<uint8_t, 3>> params;
    std::optional<bool> recordingStopped;
};

// Reads `samples` (whole blocks; a partial block is left out) of buffer
// `buffer`: the identity, the sensor state, for the "-17" from soft 10 and
// the "-18" the extended parameters (the first request of the buffer being
// written carries the "first" flag), then blocks k = n / 20 down to 1, each
// up to 3 attempts, 10 ms after each.
ReadResult readCurve(PortHandle canal, uint16_t address, int samples, int buffer, const ReadEvents &events);

// Resuming the recording: ipcRestoreCrashCurve, the extended parameters,
// 500 ms, the sensor state.
struct ResumeResult {
    bool sent = false;
    std::optional<std::array<uint8_t, 3>> params;
    std::optional<bool> recordingStopped;  // none: the state was not read
    QString message;                       // the one message to show
    bool messageIsError = true;
};
ResumeResult resumeRecording(PortHandle canal, uint16_t address);

// The identity and the extended parameters ("Получить " of the indicators).
std::optional<std::array<uint8_t, 3>> readStoppedBuffers(PortHandle canal, uint16_t address);

// The stop mask, read after 200 ms, with the identity that labels it.
struct MaskRead {
    bool ok = false;        // the mask was read
    bool typeRead = false;  // and the identity
    uint16_t mask = 0;
    SensorType type{};
};
MaskRead readStopMask(PortHandle canal, uint16_t address);

// Writes the mask, 200 ms, ("Проверка записи.." through `checking`), 100 ms,
// reads it back: the message to show, or empty when it reads as written.
QString writeStopMask(PortHandle canal, uint16_t address, uint16_t mask, const std::function<void()> &checking = {});

// Writes the division and, 200 ms later, reads it back: the message to
// show, or empty when the device took it.
QString writeAndCheckDivision(PortHandle canal, uint16_t address, const Division &division);

// Texts of the curve windows.
QString bufferCountReadError();  // "Ошибка чтения колличества буферов кривой"
QString stopMaskReadError();  // "Конфигурация останова аварийной кривой не получена"
QString readNotAsWritten();  // "Чтение не адекватно записи"

}  // namespace pw::curve
