/*
 * Reads one reply from an abstract byte source in three stages: a byte-by-byte search for the sync
 * pair, a fixed-size header checked by CRC, then data chunks that each end in two CRC bytes.
 * readReply calls findSync, skips any header that matches the echoed request, and fills a
 * ReplyOutcome while writing statistics and log lines along the way.
 */
#include "reply_reader.h"

#include <algorithm>
#include <cstring>

#include "canal.h"  // the statistics counters
#include "errors.h"
#include "exchange_log.h"
#include "frame.h"
#include "io5309_protocol.h"

namespace io5309 {
namespace {

enum class SyncResult { Found, NotFound };

// Reads single bytes until 0x64 follows 0x05.
SyncResult findSync(ByteSource &source, PortStatistics &stats) {
    uint32_t seen = 0;
    uint8_t previous = 0;
    for (;;) {
        uint8_t byte = 0;
        uint32_t got = 0;
        const ReadOutcome outcome = source.read(&byte, 1, &got);
        // The search ends on any incomplete read, after kSyncSearchLimit bytes, or when the source
        // reports it has run too long. The log line then carries 0x00 and the low byte of the
        // count, or 0xFF 0xFF when the read call failed.
        if (outcome != ReadOutcome::Complete || seen >= kSyncSearchLimit || source.searchExpired()) {
            uint8_t logged[2] = {0x00, static_cast<uint8_t>(seen & 0xFF)};
            if (outcome == ReadOutcome::CallFailed) logged[0] = logged[1] = 0xFF;
            logLine(LogEvent::HeadNotRead, logged, 2);
            statAdd(stats.HeaderNotReceived);
            setLastError(errHeadNotReceived);
            return SyncResult::NotFound;
        }
        ++seen;
        if (seen == 1) statSet(stats.FirstByteSeen, byte);
        if (seen == 2) statSet(stats.SecondByteSeen, byte);
        if (seen == 3) statSet(stats.ThirdByteSeen, byte);
        // Requiring seen > 1 stops the zero-initialised previous from pairing with the first byte.
        if (seen > 1 && previous == IO5309_SYNC1 && byte == IO5309_SYNC2) return SyncResult::Found;
        previous = byte;
    }
}

}  // namespace

ReadOutcome MemoryByteSource::read(uint8_t *buffer, uint32_t count, uint32_t *got) {
    // Complete only when all count bytes came (so a count of 0 is Complete); Short for a partial
    // read; None at the end of the data.
    const size_t n = std::min<size_t>(count, size_ - pos_);
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    *got = static_cast<uint32_t>(n);
    if (n == count) return ReadOutcome::Complete;
    return n ? ReadOutcome::Short : ReadOutcome::None;
}

ReplyOutcome readReply(ByteSource &source, PortStatistics &stats, const ReplyRequest &request) {
    ReplyOutcome out;
    const uint32_t n = request.expected;
    // The first-byte statistics are cleared so that they describe only this reply's search.
    statSet(stats.ReplyLengthAsked, n);
    statSet(stats.FirstByteSeen, 0);
    statSet(stats.SecondByteSeen, 0);
    statSet(stats.ThirdByteSeen, 0);

    uint8_t header[IO5309_HEADER_SIZE];
    for (;;) {
        if (findSync(source, stats) != SyncResult::Found) return out;
        uint32_t got = 0;
        if (source.read(header, sizeof header, &got) != ReadOutcome::Complete) {
            logLine(LogEvent::ReadError, header, sizeof header);
            return out;
        }
        // A converter that echoes our own request: its bytes after the sync
        // pair look like a valid header. Skip it and go on searching.
        if (request.lastRequest && std::memcmp(header, request.lastRequest + 2, sizeof header) == 0) continue;
        break;
    }
    statAdd(stats.HeadersReceived);

    if (!crcMatches(header, sizeof header)) {
        logLine(LogEvent::ErrorCrcHead, header, sizeof header);
        out.crcOk = false;
        statAdd(stats.HeaderCrcErrors);
        return out;
    }
    // header[0] is the length byte; a value under 14 is counted and logged, but reading goes on.
    const uint8_t length = header[0];
    statSet(stats.LastLengthByte, length);
    if (length < 14) {
        statAdd(stats.LengthMismatches);
        logLine(LogEvent::SizeNotFit, nullptr, 0);
    }
    out.word = static_cast<uint16_t>(header[2] | (header[3] << 8));
    logLine(LogEvent::HeaderOk, header, sizeof header);

    // Up to IO5309_HEADER_DATA data bytes travel in the header itself, starting at byte 4; a
    // smaller N copies only N bytes and reads no chunks.
    const uint32_t fromHeader = std::min<uint32_t>(n, IO5309_HEADER_DATA);
    if (request.destination && fromHeader) std::memcpy(request.destination, header + 4, fromHeader);
    out.copied = fromHeader;

    if (n > IO5309_HEADER_DATA) {
        // The length byte counts 14 more than the chunk data. For example, N = IO5309_HEADER_DATA
        // + 20 needs a length byte of 34.
        int remaining = static_cast<int>(length) - 14;
        if (remaining != static_cast<int>(n - IO5309_HEADER_DATA)) {
            statAdd(stats.LengthMismatches);
            logLine(LogEvent::SizeNotFit, nullptr, 0);
            return out;
        }
        uint8_t chunk[IO5309_CHUNK_DATA + 2];
        while (remaining > 0) {
            const bool full = remaining >= static_cast<int>(IO5309_CHUNK_DATA);
            // Full chunks carry IO5309_CHUNK_DATA bytes and one shorter final chunk carries the
            // rest, each plus 2 CRC bytes.
            const uint32_t size = full ? IO5309_CHUNK_DATA + 2 : static_cast<uint32_t>(remaining) + 2;
            uint32_t got = 0;
            if (source.read(chunk, size, &got) != ReadOutcome::Complete) {
                logLine(LogEvent::ReadError, chunk, size);
                return out;
            }
            statAdd(full ? stats.FullChunks : stats.FinalChunks);
            if (crcMatches(chunk, size)) {
                logLine(LogEvent::ChunkOk, chunk, size);
            } else {
                // Read on to the end of the reply so the line stays in step.
                out.crcOk = false;
                statAdd(full ? stats.FullChunkCrcErrors : stats.FinalChunkCrcErrors);
                logLine(full ? LogEvent::ErrorCrcData : LogEvent::ErrorCrcEnd, chunk, size);
            }
            // Data is copied even when its CRC failed; crcOk has already kept ok false.
            if (request.destination) std::memcpy(request.destination + out.copied, chunk, size - 2);
            out.copied += size - 2;
            remaining -= static_cast<int>(size - 2);
        }
    }
    statAdd(stats.RepliesCompleted);
    statSet(stats.ReplyDataReceived, out.copied);
    out.ok = out.crcOk;
    return out;
}

}  // namespace io5309
