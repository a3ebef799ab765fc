// Linux serial line primitives used by the canals: exclusive open, raw 8N1
// at any speed, deadline-bounded reads and writes, modem lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace io5309::serial {

// Opens a tty read/write, exclusive (TIOCEXCL and an advisory lock), non
// blocking. Returns the descriptor, or -1 with errno set.
int openExclusive(const std::string &path);
// Gives up the exclusive use and closes.
void closePort(int fd);

// Raw 8N1, receiver on, modem control lines ignored, no flow control, at
// the given speed (any value: the exact rate goes through BOTHER).
bool configureRaw(int fd, uint32_t baud);
bool setBaud(int fd, uint32_t baud);
// The output speed currently set, or 0 when it cannot be read.
uint32_t getBaud(int fd);

// Throws away input received but not read.
bool purgeInput(int fd);
// Waits until everything written has left.
bool drain(int fd);

// Modem-line changes. A device without modem lines (a pseudo-terminal
// answers ENOTTY or EINVAL) counts as done.
bool setRts(int fd, bool on);
bool setDtr(int fd, bool on);
// Lets the driver switch RTS around each send where it can.
bool setRs485(int fd, bool on);
// TIOCM_* bits, or -1 when the device has no modem lines.
int modemLines(int fd);

// Bytes taken from the line ahead of what a caller asked for. Reading in
// blocks saves a system call per header and chunk; the bytes still belong
// to the line, so they go with every purge of its input.
class RxBuffer {
public:
    size_t take(uint8_t *out, size_t count);
    void clear() { pos_ = len_ = 0; }

private:
    friend size_t readUntil(int, RxBuffer &, uint8_t *, size_t, uint32_t, bool *);
    uint8_t data_[512];
    size_t pos_ = 0;
    size_t len_ = 0;
};

// Reads count bytes, first from the buffer, then from the line, until they
// are all there or the deadline passes. Returns the number read;
// *callFailed is set when a read call failed.
size_t readUntil(int fd, RxBuffer &rx, uint8_t *buffer, size_t count, uint32_t timeoutMs, bool *callFailed);
// Writes count bytes within the time limit; returns the number written.
size_t writeUntil(int fd, const uint8_t *bytes, size_t count, uint32_t timeoutMs);

}  // namespace io5309::serial
