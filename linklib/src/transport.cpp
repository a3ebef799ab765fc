/*
 * sendRequest finishes an 18-byte request frame by adding the sync pair in bytes 0-1 and the
 * checksum in 16-17. It keeps a copy on the canal as its last request and passes the frame to the
 * canal's backend. readCanalReply wraps the canal as a byte source with a search deadline and
 * hands readReply that copy, so the reply can be matched to it. Both functions share one send
 * timestamp, guarded by a mutex, across every canal.
 */
#include "transport.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "exchange_log.h"
#include "frame.h"
#include "io5309_protocol.h"

namespace io5309 {
namespace {

using Clock = std::chrono::steady_clock;

// Time of the last request sent on any canal.
std::mutex gTimingMutex;
Clock::time_point gLastSend;

// A canal as the byte source of the reply reader.
class CanalSource : public ByteSource {
public:
    explicit CanalSource(Canal &canal)
        : canal_(canal),
          searchDeadline_(Clock::now() +
                          std::chrono::milliseconds(4 * (canal.osReadConstant.load() + kReadPerByteMs))) {}
    ReadOutcome read(uint8_t *buffer, uint32_t count, uint32_t *got) override {
        return canal_.backend->read(canal_, buffer, count, got);
    }
    bool searchExpired() override { return Clock::now() > searchDeadline_; }

private:
    Canal &canal_;
    Clock::time_point searchDeadline_;
};

}  // namespace

bool sendRequest(Canal &canal, uint8_t frame[18]) {
    {
        std::lock_guard<std::mutex> lock(gTimingMutex);
        gLastSend = Clock::now();
    }
    frame[0] = IO5309_SYNC1;
    frame[1] = IO5309_SYNC2;
    // The checksum covers bytes 2 to 15 only, so neither the sync pair nor the checksum bytes
    // themselves. It is stored high byte first.
    const uint16_t crc = frameCrc(frame + 2, 14);
    frame[16] = static_cast<uint8_t>(crc >> 8);
    frame[17] = static_cast<uint8_t>(crc & 0xFF);
    // The copy is recorded before the send, so it stays the canal's last request even when the
    // send below fails.
    std::memcpy(canal.lastRequest.data(), frame, 18);
    canal.hasLastRequest = true;

    // A failed send logs two 0xF0 bytes, returns false and does not count FramesSent.
    if (!canal.backend->send(canal, frame, IO5309_REQUEST_SIZE)) {
        static const uint8_t kFailed[2] = {0xF0, 0xF0};
        logLine(LogEvent::ErrorComSend, kFailed, 2);
        return false;
    }
    logLine(LogEvent::RequestSent, frame, IO5309_REQUEST_SIZE, secretFrom(frame));
    statAdd(canal.stats.FramesSent);
    return true;
}

ReplyOutcome readCanalReply(Canal &canal, uint8_t *destination, uint32_t expected) {
    {
        std::lock_guard<std::mutex> lock(gTimingMutex);
        // The clock is steady, so this only prints a warning, and the read goes on regardless.
        if (Clock::now() < gLastSend) std::fprintf(stderr, "io5309: Alarm HRTCount2 < HRTCount1\n");
    }
    CanalSource source(canal);
    ReplyRequest request;
    request.destination = destination;
    request.expected = expected;
    // Without an earlier sendRequest on this canal, readReply gets no request to compare the reply
    // against.
    request.lastRequest = canal.hasLastRequest ? canal.lastRequest.data() : nullptr;
    return readReply(source, canal.stats, request);
}

}  // namespace io5309
