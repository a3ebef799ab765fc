// The thermocouple table file codec on any bytes: decode reads no byte
// past the input (the sanitizer watches a copy of exactly its size);
// every file it accepts encodes again, and a file already in the form the
// program writes (signature, a zero-filled name of up to five bytes, 524
// bytes) comes back byte for byte. Parameter blocks round-trip the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modules/analog_input/thermocouple_table.h"

namespace {

using namespace pw::thermo;

bool canonical(const uint8_t *d, size_t size) {
    if (size != FileBytes) return false;
    const uint8_t sig[4] = {0x01, 0x56, 0x23, 0x87};
    if (std::memcmp(d, sig, 4) != 0) return false;
    size_t n = 0;
    while (n < NameField && d[6 + n] != 0) ++n;
    if (n > static_cast<size_t>(MaxName)) return false;
    for (size_t i = n; i < NameField; ++i)
        if (d[6 + i] != 0) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> copy(data, data + size);  // exactly size bytes on the heap
    const auto table = decodeFile(copy.data(), copy.size());
    if (size < FileBytes) {
        if (table) std::abort();  // a short file is refused
    } else {
        if (!table) std::abort();
        const auto bytes = encodeFile(*table);
        if (!bytes || bytes->size() != FileBytes) std::abort();
        const auto again = decodeFile(bytes->data(), bytes->size());
        if (!again) std::abort();
        // An unterminated six-byte name is cut to five on the way out.
        if (table->parameters.name.size() <= static_cast<size_t>(MaxName) && !(*again == *table)) std::abort();
        if (canonical(copy.data(), copy.size()) && std::memcmp(bytes->data(), copy.data(), FileBytes) != 0)
            std::abort();
    }
    if (size >= static_cast<size_t>(ParameterBytes)) {
        const Parameters p = parseParameters(copy.data());
        if (p.name.size() > static_cast<size_t>(NameField)) std::abort();
        const auto block = parameterBlock(p);
        const Parameters back = parseParameters(block.data());
        if (back.start != p.start || back.step != p.step) std::abort();
    }
    // The conversions: a code's microvolts convert back to the same code.
    if (size >= 2) {
        const auto code = static_cast<int16_t>(static_cast<uint16_t>(copy[0] | copy[1] << 8));
        if (codeOfMicrovolts(microvoltsOfCode(code)) != code) std::abort();
    }
    return 0;
}
