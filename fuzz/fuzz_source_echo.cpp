// The station's echo check on any reply: a reply of another size never
// matches; a 66-byte reply matches exactly when its first 64 bytes are those
// of the record sent (the command bytes are not compared); the record's
// coding is lossless.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "factory/sensor_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace pw::station;
    // The record sent: a setting from the first bytes, or the fixed 5 A one.
    SourceRecord sent = sourceSetting(5.0);
    if (size >= SourceRecordSize) {
        SourceBytes raw{};
        std::memcpy(raw.data(), data, raw.size());
        sent = decode(raw);
        if (encode(sent) != raw) std::abort();
        data += SourceRecordSize;
        size -= SourceRecordSize;
    }
    const bool match = echoMatches(sent, data, size);
    const SourceBytes expected = encode(sent);
    const bool same = size == SourceRecordSize && std::memcmp(expected.data(), data, 64) == 0;
    if (match != same) std::abort();
    return 0;
}
