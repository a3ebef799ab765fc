// Reading one reply from a byte source: sync search, header, data chunks.
// The source is abstract so the reader runs the same on a canal and on a
// buffer in memory (fuzzing, unit tests).
#pragma once
#include <cstddef>
#include <cstdint>

#include "canal_backend.h"
#include "io5309.h"

namespace io5309 {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads exactly count bytes within the source's time-outs; *got is the
    // number that arrived. Counting and error codes are the source's.
    virtual ReadOutcome read(uint8_t *buffer, uint32_t count, uint32_t *got) = 0;
    // True when a sync search has gone on for longer than any reply could
    // take (a line that never stops sending).
    virtual bool searchExpired() { return false; }
};

// Bytes held in memory as a source (tests, fuzzing, benchmarks); reading
// past them is a time-out.
class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    ReadOutcome read(uint8_t *buffer, uint32_t count, uint32_t *got) override;
    size_t left() const { return size_ - pos_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Bytes the sync search skips at most before it gives up.
constexpr uint32_t kSyncSearchLimit = 1024;

struct ReplyRequest {
    uint8_t *destination = nullptr;        // expected bytes are copied here
    uint32_t expected = 0;                 // N
    const uint8_t *lastRequest = nullptr;  // 18 bytes: its echo is skipped
};

struct ReplyOutcome {
    bool ok = false;  // complete and every checksum right
    bool crcOk = true;
    uint16_t word = 0;    // reply word of the header
    uint32_t copied = 0;  // data bytes copied to the destination
};

// Reads a reply of `expected` data bytes, counting into stats and logging.
// Sets error 1 when no sync pair arrives.
ReplyOutcome readReply(ByteSource &source, PortStatistics &stats, const ReplyRequest &request);

}  // namespace io5309
