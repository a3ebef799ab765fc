// Answers UART register reads from the tty driver of a bound descriptor.
#include "pwportio.h"

#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Holds one UART's bound line status and modem status addresses and the descriptor that answers
// them. Its modem control address is not stored but taken as lineStatus - 1.
struct Binding {
    uint32_t lineStatus;
    uint32_t modemStatus;
    int fd;
};

std::mutex gMutex;
std::vector<Binding> gBindings;  // newest last

uint8_t readLineStatus(int fd) {
    unsigned int lsr = 0;
    // TIOCSER_TEMT alone decides the result: when it is set, both the holding-register-empty and
    // transmitter-empty bits are reported, otherwise neither is.
    if (ioctl(fd, TIOCSERGETLSR, &lsr) == 0) return (lsr & TIOCSER_TEMT) ? (PWPORTIO_LSR_THRE | PWPORTIO_LSR_TEMT) : 0;
    // Drivers without the request (pseudo-terminals, many USB adapters):
    // the output queue tells whether anything is still waiting to leave.
    int queued = 0;
    // If TIOCOUTQ also fails, or the queue is empty, the transmitter counts as empty.
    if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) return 0;
    return PWPORTIO_LSR_THRE | PWPORTIO_LSR_TEMT;
}

int modemLines(int fd) {
    int lines = 0;
    // A failed TIOCMGET reports every modem line off.
    if (ioctl(fd, TIOCMGET, &lines) != 0) return 0;
    return lines;
}

uint8_t readModemStatus(int fd) {
    const int lines = modemLines(fd);
    uint8_t msr = 0;
    if (lines & TIOCM_CTS) msr |= PWPORTIO_MSR_CTS;
    if (lines & TIOCM_DSR) msr |= PWPORTIO_MSR_DSR;
    if (lines & TIOCM_RI) msr |= PWPORTIO_MSR_RI;
    if (lines & TIOCM_CD) msr |= PWPORTIO_MSR_DCD;
    return msr;
}

uint8_t readModemControl(int fd) {
    const int lines = modemLines(fd);
    uint8_t mcr = 0;
    if (lines & TIOCM_DTR) mcr |= PWPORTIO_MCR_DTR;
    if (lines & TIOCM_RTS) mcr |= PWPORTIO_MCR_RTS;
    return mcr;
}

}  // namespace

extern "C" uint8_t pwportioReadByte(uint32_t address) {
    int fd = -1;
    uint32_t lineStatus = 0;
    uint32_t modemStatus = 0;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Searching from the newest binding lets the latest one answer shared addresses. For base
        // 0x3F8 the matching addresses are 0x3FD, 0x3FE and 0x3FC.
        for (auto it = gBindings.rbegin(); it != gBindings.rend(); ++it) {
            if (address == it->lineStatus || address == it->modemStatus || address == it->lineStatus - 1) {
                fd = it->fd;
                lineStatus = it->lineStatus;
                modemStatus = it->modemStatus;
                break;
            }
        }
    }
    // No binding matched the address.
    if (fd < 0) return 0xFF;
    if (address == lineStatus) return readLineStatus(fd);
    if (address == modemStatus) return readModemStatus(fd);
    // Only the modem control address, lineStatus - 1, is left to match here.
    return readModemControl(fd);
}

extern "C" void pwportioWriteByte(uint32_t, uint8_t) {}

extern "C" int pwportioBindPort(uint32_t lineStatus, uint32_t modemStatus, int fd) {
    if (fd < 0) return 0;
    std::lock_guard<std::mutex> lock(gMutex);
    // Binding the same descriptor again adds another entry; unbinding later removes all of them.
    gBindings.push_back({lineStatus, modemStatus, fd});
    return 1;
}

extern "C" void pwportioUnbindPort(int fd) {
    std::lock_guard<std::mutex> lock(gMutex);
    gBindings.erase(std::remove_if(gBindings.begin(), gBindings.end(), [fd](const Binding &b) { return b.fd == fd; }),
                    gBindings.end());
}

extern "C" int pwportioAccessGroup(const char *path, char *group, uint32_t size) {
    // A null argument or a zero size returns 0 before any system call.
    if (!path || !group || size == 0) return 0;
    struct stat st {};
    if (stat(path, &st) != 0) return 0;
    // The real user's rights, as the open of the port had them (set-id
    // programs are not expected here).
    if (access(path, R_OK | W_OK) == 0 || (errno != EACCES && errno != EPERM)) return 0;
    std::vector<char> buffer(1024);
    struct group entry {};
    struct group *found = nullptr;
    // On ERANGE the buffer doubles, starting from 1024 bytes. The last try uses 65536 bytes; if
    // that still fails, found stays null and the group number is written instead.
    while (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 65536)
        buffer.resize(buffer.size() * 2);
    if (found && found->gr_name)
        std::snprintf(group, size, "%s", found->gr_name);
    else
        std::snprintf(group, size, "%u", static_cast<unsigned>(st.st_gid));
    // 1 is returned whether a group name or only its number was written.
    return 1;
}
