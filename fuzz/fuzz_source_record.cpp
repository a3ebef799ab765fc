// The simulated calibration source's record reader on any bytes: only 66
// bytes make a record, and a record written back gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devsim/calibration_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto record = devsim::readSourceRecord(data, size);
    if (record.has_value() != (size == devsim::kSourceRecordSize)) std::abort();
    if (!record) return 0;
    const auto bytes = devsim::writeSourceRecord(*record);
    if (std::memcmp(bytes.data(), data, size) != 0) std::abort();
    return 0;
}
