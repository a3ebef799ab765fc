// Measurement decoding with any mask, model and reply bytes.
// Input: bytes 0-1 = mask (LE), byte 2 = model code, then the reply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io5309.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const uint16_t mask = static_cast<uint16_t>(data[0] | data[1] << 8);
    const uint8_t model = data[2];
    data += 3;
    size -= 3;
    // The reply buffer and the output exactly as large as the mask says.
    std::vector<uint8_t> reply(datGetDataSize(mask));
    if (!reply.empty()) std::memcpy(reply.data(), data, std::min(size, reply.size()));
    std::vector<uint8_t> decoded(datGetRealDataSize(mask));
    datGetTrueData(decoded.data(), reply.data(), mask, model);
    return 0;
}
