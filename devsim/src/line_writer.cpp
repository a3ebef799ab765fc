#include "line_writer.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace devsim {

namespace {

using namespace std::chrono;

// How long a full output buffer may stall a write before the rest is dropped.
constexpr auto kStallLimit = seconds(1);

bool woken(int wakeFd) {
    pollfd wake{wakeFd, POLLIN, 0};
    return poll(&wake, 1, 0) > 0;
}

}  // namespace

bool LineWriter::sleepUntil(Clock::time_point deadline) const {
    while (true) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return !woken(wakeFd_);
        const auto ns = duration_cast<nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        pollfd wake{wakeFd_, POLLIN, 0};
        if (ppoll(&wake, 1, &timeout, nullptr) > 0) return false;
    }
}

bool LineWriter::writeAll(std::span<const uint8_t> bytes) const {
    auto stallEnd = Clock::now() + kStallLimit;
    while (!bytes.empty()) {
        const ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<size_t>(n));
            stallEnd = Clock::now() + kStallLimit;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return true;  // the line is gone; nothing more to send
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        const auto left = duration_cast<milliseconds>(stallEnd - Clock::now()).count();
        if (left <= 0) return true;
        if (poll(fds, 2, static_cast<int>(left)) > 0 && fds[1].revents) return false;
    }
    return true;
}

bool LineWriter::send(std::span<const uint8_t> bytes, uint32_t pacedBaud, Clock::time_point start) const {
    if (pacedBaud == 0) return writeAll(bytes);

    // A byte reaches the far end once its 10 bits have gone out: byte k
    // (from 0) is written k + 1 byte times after the start. An absolute
    // schedule keeps rounding and wake-up latency from adding up.
    const auto arrivalOf = [&](uint64_t k) {
        return start + nanoseconds(static_cast<int64_t>((k + 1) * 10'000'000'000ULL / pacedBaud));
    };
    size_t sent = 0;
    while (sent < bytes.size()) {
        const auto since = duration_cast<nanoseconds>(Clock::now() - start).count();
        const uint64_t elapsed = since > 0 ? static_cast<uint64_t>(since) : 0;
        const size_t due = std::min<uint64_t>(bytes.size(), elapsed * pacedBaud / 10'000'000'000ULL);
        if (due > sent) {
            if (!writeAll(bytes.subspan(sent, due - sent))) return false;
            sent = due;
        } else if (!sleepUntil(arrivalOf(sent))) {
            return false;
        }
    }
    return true;
}

}  // namespace devsim
