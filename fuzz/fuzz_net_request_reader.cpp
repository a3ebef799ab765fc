// The server's request reader on any byte stream, fed in pieces whose sizes
// come from the input. Input: byte 0 = piece size (0 means 1), then the
// stream. Every request it yields must be one the server may run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "network/request_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = data[0] ? data[0] : 1;
    data += 1;
    size -= 1;
    pw::net::RequestReader reader;
    for (size_t at = 0; at < size;) {
        const size_t n = piece < size - at ? piece : size - at;
        // Exactly the piece, so the sanitizer sees any read beyond it.
        std::vector<uint8_t> chunk(data + at, data + at + n);
        size_t done = 0;
        while (done < n) {
            size_t used = 0;
            const auto event = reader.feed(chunk.data() + done, n - done, &used);
            if (used > n - done) abort();
            done += used;
            if (event == pw::net::RequestReader::Event::Refused) return 0;
            if (event == pw::net::RequestReader::Event::Request) {
                const auto &h = reader.request().header;
                if (h.magic != io5309::net::kMagicCommand || h.replyLength > io5309::net::kMaxReplyLength ||
                    h.parameterLength > io5309::net::kMaxParameterLength)
                    abort();
                std::vector<uint8_t> reply(h.replyLength, 0x5A);
                const auto answer = pw::net::answerTo(h, true, reply.data());
                if (answer.size() != io5309::net::kHeaderSize + h.replyLength) abort();
            } else if (used == 0) {
                abort();  // no progress
            }
        }
        at += n;
    }
    return 0;
}
