/*
 * Wraps Linux tty calls for the canals: exclusive open, raw 8N1 setup at an exact speed,
 * modem-line and RS-485 switching, and time-limited reads and writes. readUntil first hands out
 * bytes that RxBuffer kept from an earlier block read, then polls and reads a whole block into it,
 * so the buffer must be cleared whenever line input is purged.
 */
#include "serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace io5309::serial {
namespace {

// ENOTTY and EINVAL mean the device lacks the feature, and callers count that as success.
bool unsupported(int err) { return err == ENOTTY || err == EINVAL; }

using Clock = std::chrono::steady_clock;

// The result is clamped at 0 so that a passed deadline makes poll return at once; a negative poll
// time-out would wait forever.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool modemLine(int fd, int bit, bool on) {
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
    return unsupported(errno);
}

}  // namespace

int openExclusive(const std::string &path) {
    // With O_NONBLOCK, reads and writes never block; readUntil and writeUntil do their waiting
    // with poll.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (!isatty(fd)) {
        close(fd);
        errno = ENOTTY;
        return -1;
    }
    // Another program (or another canal of ours) holding the port: busy.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        errno = EBUSY;
        return -1;
    }
    ioctl(fd, TIOCEXCL);
    return fd;
}

void closePort(int fd) {
    if (fd < 0) return;
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    close(fd);
}

bool configureRaw(int fd, uint32_t baud) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cflag &= ~HUPCL;  // DTR stays as the canal type wants it
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN and VTIME of 0 make read return at once with whatever has arrived.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
    // The exact speed is set last, through termios2, once the other attributes are in place.
    return setBaud(fd, baud);
}

bool purgeInput(int fd) { return tcflush(fd, TCIFLUSH) == 0; }

bool drain(int fd) {
    while (tcdrain(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool setRts(int fd, bool on) { return modemLine(fd, TIOCM_RTS, on); }
bool setDtr(int fd, bool on) { return modemLine(fd, TIOCM_DTR, on); }

bool setRs485(int fd, bool on) {
    serial_rs485 conf{};
    if (ioctl(fd, TIOCGRS485, &conf) != 0) return unsupported(errno);
    if (on)
        conf.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    else
        conf.flags &= ~SER_RS485_ENABLED;
    // With RS-485 enabled, RTS goes up for a send and drops after it.
    conf.flags &= ~SER_RS485_RTS_AFTER_SEND;
    if (ioctl(fd, TIOCSRS485, &conf) != 0) return unsupported(errno);
    return true;
}

int modemLines(int fd) {
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0) return -1;
    return lines;
}

size_t RxBuffer::take(uint8_t *out, size_t count) {
    const size_t n = std::min(count, len_ - pos_);
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    // An emptied buffer is reset to the front so that the next block read can fill all of it.
    if (pos_ == len_) pos_ = len_ = 0;
    return n;
}

size_t readUntil(int fd, RxBuffer &rx, uint8_t *buffer, size_t count, uint32_t timeoutMs, bool *callFailed) {
    *callFailed = false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = rx.take(buffer, count);
    // Wait first, then read what is there: the bytes of a reply are rarely
    // waiting before we ask, and one read takes all that came.
    while (got < count) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, remainingMs(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (p.revents & (POLLERR | POLLNVAL))) {
            *callFailed = true;
            break;
        }
        if (r == 0) break;  // time-out
        // This line is reached only when the buffer is empty, because take returned less than
        // asked, so overwriting it is fine; bytes beyond count stay for the next call.
        const ssize_t n = read(fd, rx.data_, sizeof rx.data_);
        if (n > 0) {
            rx.pos_ = 0;
            rx.len_ = static_cast<size_t>(n);
            got += rx.take(buffer + got, count - got);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            *callFailed = true;
            break;
        }
        // A read of 0 means end of file: the bytes so far are returned without setting callFailed.
        break;  // end of file: the line is gone
    }
    return got;
}

// Writes first and polls for room only after EAGAIN or a zero-length write; an error, a hang-up or
// the time limit returns the count written so far.
size_t writeUntil(int fd, const uint8_t *bytes, size_t count, uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;
        const int wait = remainingMs(deadline);
        if (wait <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        const int r = poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (p.revents & (POLLERR | POLLNVAL | POLLHUP))) break;
    }
    return done;
}

}  // namespace io5309::serial
