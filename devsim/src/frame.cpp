/*
 * Builds and checks the protocol's byte frames. A request is a fixed-size array: two sync bytes,
 * then address, command and parameters, with a CRC over bytes 2-15 stored high byte first at
 * 16-17. A reply is a header sealed with its own CRC, followed by data chunks that each carry a
 * CRC. RequestScanner cuts whole requests out of a byte stream and keeps a partial frame across
 * feed calls. encodeReply pads or trims the reply data to the protocol's limits before splitting
 * it.
 */
#include "devsim/frame.h"

#include <algorithm>

#include "io5309_protocol.h"

namespace devsim {

namespace {

void putCrcHighFirst(uint8_t *at, uint16_t crc) {
    at[0] = static_cast<uint8_t>(crc >> 8);
    at[1] = static_cast<uint8_t>(crc & 0xFF);
}

uint16_t crcHighFirst(const uint8_t *at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

}  // namespace

uint16_t frameCrc(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        // This is an MSB-first CRC that starts from zero. Each data bit is XORed into the top bit
        // before the shift, so no trailing zero bytes are needed.
        for (int bit = 7; bit >= 0; --bit) {
            crc ^= static_cast<uint16_t>(((byte >> bit) & 1) << 15);
            const bool carry = crc & 0x8000;
            crc = static_cast<uint16_t>(crc << 1);
            if (carry) crc ^= IO5309_CRC_POLY;
        }
    }
    return crc;
}

RequestBytes encodeRequest(uint8_t address, uint8_t command, const ParameterBlock &params) {
    RequestBytes frame{};
    frame[0] = IO5309_SYNC1;
    frame[1] = IO5309_SYNC2;
    frame[4] = address;
    // Bytes 2, 3 and 5 stay zero, so only an 8-bit address is sent.
    frame[6] = command;
    std::copy(params.begin(), params.end(), frame.begin() + 7);
    putCrcHighFirst(&frame[16], frameCrc(std::span(frame).subspan(2, 14)));
    return frame;
}

bool requestCrcOk(const RequestBytes &frame) {
    return frameCrc(std::span(frame).subspan(2, 14)) == crcHighFirst(&frame[16]);
}

Request decodeRequest(const RequestBytes &frame) {
    Request request;
    // The address is read as 16 bits with the low byte first, so a non-zero byte 5 gives an
    // address above 255.
    request.address = static_cast<uint16_t>(frame[4] | frame[5] << 8);
    request.command = frame[6];
    std::copy_n(frame.begin() + 7, request.params.size(), request.params.begin());
    return request;
}

std::vector<RequestBytes> RequestScanner::feed(std::span<const uint8_t> bytes) {
    std::vector<RequestBytes> frames;
    for (uint8_t byte : bytes) {
        // Once a frame has started, every byte is frame data, sync bytes included, until the frame
        // is full.
        if (filled_ > 0) {
            frame_[filled_++] = byte;
            if (filled_ == frame_.size()) {
                frames.push_back(frame_);
                filled_ = 0;
                // This is reset so that the frame's last byte cannot pair with the next SYNC2.
                lastWasSync1_ = false;
            }
            continue;
        }
        // A frame starts only on SYNC2 directly after SYNC1. lastWasSync1_ persists across feed
        // calls, so a pair split between two reads is still found.
        if (lastWasSync1_ && byte == IO5309_SYNC2) {
            frame_[0] = IO5309_SYNC1;
            frame_[1] = IO5309_SYNC2;
            filled_ = 2;
        }
        lastWasSync1_ = byte == IO5309_SYNC1;
    }
    return frames;
}

void ReplyFrame::sealHeader() { putCrcHighFirst(&header[14], frameCrc(std::span(header).first(14))); }

bool ReplyFrame::headerCrcOk() const { return frameCrc(std::span(header).first(14)) == crcHighFirst(&header[14]); }

std::vector<uint8_t> ReplyFrame::bytes() const {
    std::vector<uint8_t> out;
    out.reserve(2 + header.size() + chunks.size() * 16);
    out.push_back(IO5309_SYNC1);
    out.push_back(IO5309_SYNC2);
    out.insert(out.end(), header.begin(), header.end());
    for (const auto &chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

ReplyFrame encodeReply(const Reply &reply) {
    std::vector<uint8_t> data = reply.data;
    // Short data is zero-padded so that it fills the header's share, and data over the maximum is
    // cut, so even an empty reply has a full header.
    data.resize(std::clamp<size_t>(data.size(), IO5309_HEADER_DATA, IO5309_MAX_REPLY_DATA));

    ReplyFrame frame;
    // The length byte counts the data plus 4.
    frame.header[0] = static_cast<uint8_t>(4 + data.size());
    frame.header[2] = static_cast<uint8_t>(reply.word & 0xFF);
    frame.header[3] = static_cast<uint8_t>(reply.word >> 8);
    std::copy_n(data.begin(), IO5309_HEADER_DATA, frame.header.begin() + 4);
    frame.sealHeader();

    // Data beyond the header's share goes into chunks of at most IO5309_CHUNK_DATA bytes; the last
    // one may be shorter. Each chunk is followed by its CRC, high byte first.
    for (size_t at = IO5309_HEADER_DATA; at < data.size(); at += IO5309_CHUNK_DATA) {
        const size_t n = std::min<size_t>(IO5309_CHUNK_DATA, data.size() - at);
        std::vector<uint8_t> chunk(data.begin() + at, data.begin() + at + n);
        chunk.resize(n + 2);
        putCrcHighFirst(&chunk[n], frameCrc(std::span(chunk).first(n)));
        frame.chunks.push_back(std::move(chunk));
    }
    return frame;
}

}  // namespace devsim
