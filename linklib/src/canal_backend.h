// What a canal does on its line, as one interface, so that each kind of
// canal is one file behind it: the serial canal (serial_canal.cpp) opens a
// tty and carries frames; a network canal would carry whole commands to a
// server. The exports and the command core only ever call these
// operations; which backend a canal has is decided once, when it opens.
//
// Every operation takes the canal it serves, for the slot fields (speed,
// RTS mode, time-outs, statistics) that the exports read and set. Exchanges,
// sends and reads run inside the canal's lock (the line probes and the raw
// transfer exports excepted, as documented for them); the line settings
// are called from any thread. Destroying a backend closes its line.
// Any thread.
#pragma once
#include <cstdint>

namespace io5309 {

struct Canal;

// Outcome of one raw read.
enum class ReadOutcome { Complete, Short, None, CallFailed };

// The arguments of one ipcCmdRun.
struct CommandCall {
    uint16_t address = 0;
    uint8_t command = 0;
    const uint8_t *parameters = nullptr;  // 9 bytes, or null for zeros
    void *reply = nullptr;
    uint32_t replyLength = 0;  // 0: no reply is read
    uint8_t flags = 0;         // preparatory commands
    uint32_t value = 0;        // value of preparatory command 6
};

class CanalBackend {
public:
    virtual ~CanalBackend() = default;

    // One command with its preparatory commands and reply: 1 or 0.
    virtual int exchange(Canal &canal, const CommandCall &call) = 0;

    // Raw transfer. send: all bytes or false (send errors +1). read:
    // exactly count bytes within the canal's time-outs; *got says how many
    // came (statistics and error code as for _comReadData).
    virtual bool send(Canal &canal, const uint8_t *bytes, uint32_t count) = 0;
    virtual ReadOutcome read(Canal &canal, uint8_t *buffer, uint32_t count, uint32_t *got) = 0;
    // Throws away what was received and not read yet.
    virtual bool purge(Canal &canal) = 0;

    // Line queries and settings. speed: the rate in force, 0 when it
    // cannot be read.
    virtual uint32_t speed() = 0;
    virtual bool setSpeed(uint32_t baud) = 0;
    // Puts the canal's time-out constants in force (at open, after a speed
    // change, on comSetTimeOutConstant).
    virtual bool applyTimeouts(Canal &canal) = 0;
    virtual bool applyModeRts(Canal &canal, uint32_t mode) = 0;
};

}  // namespace io5309
