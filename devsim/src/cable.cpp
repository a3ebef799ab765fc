// The simulated cable's relay.
#include "devsim/cable.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "pty.h"

namespace devsim {

// Parses "drop" or "alter" followed by key=value words. Numbers go through strtoul with base 0, so
// "0x55" and "85" are equal. Keys left out keep the CableFault defaults. On any error `out` is
// left untouched, because it is assigned only at the end.
bool parseCableFault(const std::string &text, CableFault &out, std::string *error) {
    std::istringstream in(text);
    std::string word;
    CableFault f;
    auto bad = [error](const std::string &why) {
        if (error) *error = why;
        return false;
    };
    if (!(in >> word)) return bad("empty cable fault");
    if (word == "drop")
        f.kind = CableFault::Kind::Drop;
    else if (word == "alter")
        f.kind = CableFault::Kind::Alter;
    else
        return bad("expected drop or alter, got '" + word + "'");
    while (in >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) return bad("expected key=value, got '" + word + "'");
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        char *end = nullptr;
        // Reset so that an ERANGE from this very call can be told apart.
        errno = 0;
        const unsigned long v = std::strtoul(value.c_str(), &end, 0);
        // Values above 32 bits are refused because each field is 32 bits or smaller.
        if (value.empty() || *end != '\0' || errno != 0 || v > 0xFFFFFFFFul) return bad("bad number in '" + word + "'");
        if (key == "baud")
            f.baud = static_cast<uint32_t>(v);
        else if (key == "cycle" && v >= 1)
            f.cycle = static_cast<uint32_t>(v);
        else if (key == "byte")
            f.byte = static_cast<uint32_t>(v);
        else if (key == "xor" && v >= 1 && v <= 0xFF)
            f.xorMask = static_cast<uint8_t>(v);
        else
            return bad("unknown key or value out of range in '" + word + "'");
    }
    out = f;
    return true;
}

// Shared by the public methods and the relay thread. The fault list is guarded by the mutex, the
// counters are atomic, and the other fields are set before the thread starts or after it is
// joined.
struct Cable::State {
    uint32_t cycleLength;
    Pty a, b;
    int wake = -1;
    std::thread thread;
    std::mutex mutex;
    std::vector<CableFault> faults;  // under mutex
    // relayed counts bytes written to the far end. lost counts bytes refused for a speed mismatch
    // plus bytes dropped by a fault.
    std::atomic<uint64_t> relayed{0}, lost{0};

    // One direction: the speed its bytes were last counted at and the
    // count since then.
    struct Direction {
        uint32_t speed = 0;
        uint64_t count = 0;
    };

    // Moves one read of up to 256 bytes from one master to the other. Each byte takes the next
    // index of this direction's count. For example, with a cycle length of 20, index 25 gives
    // cycle 25/20+1 = 2 and byte 25%20 = 5, so "drop cycle=2 byte=5" removes it.
    void relay(int from, int to, Direction &d) {
        uint8_t buffer[256];
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0) return;
        const uint32_t speedFrom = lineSpeed(from);
        const uint32_t speedTo = lineSpeed(to);
        // Both ends must be set to the same nonzero speed. Otherwise the whole chunk counts as
        // lost and does not advance the byte count.
        if (speedFrom == 0 || speedFrom != speedTo) {
            lost += static_cast<uint64_t>(n);
            return;
        }
        // A new speed restarts the count, so cycle 1 begins again at that speed.
        if (speedFrom != d.speed) {
            d.speed = speedFrom;
            d.count = 0;
        }
        std::vector<uint8_t> out;
        out.reserve(static_cast<size_t>(n));
        // The lock is held to the end of the method, write loop included, so addFault and
        // clearFaults wait until the chunk is out.
        std::lock_guard<std::mutex> lock(mutex);
        for (ssize_t i = 0; i < n; ++i) {
            const uint64_t index = d.count++;
            const uint64_t cycle = index / cycleLength + 1;
            const uint64_t inCycle = index % cycleLength;
            uint8_t byte = buffer[i];
            bool dropped = false;
            // Several faults may match one byte. Their xor masks all apply in turn, and any
            // matching drop wins. A fault with baud 0 matches every speed.
            for (const CableFault &f : faults) {
                if ((f.baud != 0 && f.baud != speedFrom) || f.cycle != cycle || f.byte != inCycle) continue;
                if (f.kind == CableFault::Kind::Drop)
                    dropped = true;
                else
                    byte ^= f.xorMask;
            }
            // A dropped byte still used up its index, so later bytes keep their positions in the
            // cycle.
            if (dropped)
                ++lost;
            else
                out.push_back(byte);
        }
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t w = write(to, out.data() + done, out.size() - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
                continue;
            }
            // When the far side is full, this waits up to 100 ms for room and tries again. Any
            // other error, or a write of zero, abandons the rest, and those bytes count as neither
            // relayed nor lost.
            if (w < 0 && errno == EAGAIN) {
                pollfd p{to, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            break;
        }
        relayed += done;
    }

    // The Direction counts are local, so every start begins at cycle 1. The loop waits on both
    // masters and the wake eventfd.
    void run() {
        Direction ab, ba;
        for (;;) {
            pollfd fds[3] = {{a.master, POLLIN, 0}, {b.master, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Checked before the data, so a stop ends the thread even when bytes are waiting.
            if (fds[2].revents) return;
            if (fds[0].revents & POLLIN) relay(a.master, b.master, ab);
            if (fds[1].revents & POLLIN) relay(b.master, a.master, ba);
        }
    }
};

Cable::Cable(uint32_t cycleLength) : state_(std::make_unique<State>()) {
    // A cycle length of 0 becomes 1, so relay never divides by zero.
    state_->cycleLength = cycleLength == 0 ? 1 : cycleLength;
}

Cable::~Cable() { stop(); }

// Does nothing more while already running. On failure, whatever it already opened is closed again.
bool Cable::start(std::string *error) {
    if (state_->thread.joinable()) return true;
    if (!openPty(state_->a, error)) return false;
    if (!openPty(state_->b, error)) {
        closePty(state_->a);
        return false;
    }
    state_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wake < 0) {
        if (error) *error = std::string("eventfd: ") + std::strerror(errno);
        closePty(state_->a);
        closePty(state_->b);
        return false;
    }
    // The thread holds a raw State pointer. This works because stop, which the destructor calls,
    // joins the thread before the State goes.
    state_->thread = std::thread([s = state_.get()] { s->run(); });
    return true;
}

// The eventfd write wakes the thread's poll. The join comes before any descriptor is closed, so
// the thread never polls a closed one.
void Cable::stop() {
    if (!state_->thread.joinable()) return;
    const uint64_t one = 1;
    (void)!write(state_->wake, &one, sizeof one);
    state_->thread.join();
    close(state_->wake);
    state_->wake = -1;
    closePty(state_->a);
    closePty(state_->b);
}

const std::string &Cable::pathA() const { return state_->a.slavePath; }
const std::string &Cable::pathB() const { return state_->b.slavePath; }

// May be called while running; the change applies from the next chunk relayed.
void Cable::addFault(const CableFault &fault) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.push_back(fault);
}

void Cable::clearFaults() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.clear();
}

uint64_t Cable::relayed() const { return state_->relayed.load(); }
uint64_t Cable::lost() const { return state_->lost.load(); }

}  // namespace devsim
