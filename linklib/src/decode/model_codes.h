// Model codes of the transducer (byte 2 of its identity) that change how
// its values are scaled or laid out.
#ifndef IO5309_DECODE_MODEL_CODES_H
#define IO5309_DECODE_MODEL_CODES_H

#include <cstdint>

namespace io5309::model {

constexpr uint32_t kOriginal = 0;  // earliest devices, scaled like 3 and 4
constexpr uint32_t kModel3 = 3;
constexpr uint32_t kModel4 = 4;
constexpr uint32_t kModel17 = 0x17;  // "-17"
constexpr uint32_t kModel18 = 0x18;  // "-18"

// Models whose frequency code is a period count of the 2457600 Hz clock.
inline bool countsFrequencyPeriods(uint32_t modelCode) {
    return modelCode == kOriginal || modelCode == kModel3 || modelCode == kModel4 || modelCode == kModel17;
}

// Models whose analog input uses the single fixed range of the older devices.
inline bool hasClassicAnalogInput(uint32_t modelCode) {
    return modelCode == kOriginal || modelCode == kModel3 || modelCode == kModel4;
}

}  // namespace io5309::model

#endif
