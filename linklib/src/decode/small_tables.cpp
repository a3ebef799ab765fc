// Small lookup tables: line speeds, status layouts, curve frame types and
// the journals that may be cleared.
#include "io5309_decode.h"

#include "model_codes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace {

// Maps baud rates to device speed codes, model codes to status types, status types to item counts
// and byte sizes, and curve frame types to bytes per value and back, and tells which journal codes
// may be cleared. Each lookup returns 0 for input it does not know, so 0 reads as unsupported.
// Status types 1 to 3 index kStatusLayouts at type - 1, and item numbers run from 1 through the
// 2-byte items, then the 3-byte items, then the 8-byte items.
struct SpeedCode {
    uint32_t baud;
    uint32_t deviceCode;
};

// A baud rate not in this list yields 0 from xCOMSpeedSensorSpeed.
constexpr std::array<SpeedCode, 8> kSpeedCodes = {{
    {1200, 5},
    {2400, 4},
    {4800, 3},
    {9600, 2},
    {19200, 1},
    {38400, 17},
    {57600, 18},
    {115200, 19},
}};

// A status is a run of 2-byte items, then 3-byte items, then (type 3 only)
// 8-byte items; numbers count from 1.
struct StatusLayout {
    uint32_t twoByteItems;
    uint32_t threeByteItems;
    uint32_t eightByteItems;

    uint32_t count() const { return twoByteItems + threeByteItems + eightByteItems; }
};

// Totals work out as 7×2+3×3=23 bytes for type 1, 9×2+4×3=30 for type 2, and 30+2×8=46 for type 3.
constexpr std::array<StatusLayout, 3> kStatusLayouts = {{
    {7, 3, 0},  // type 1
    {9, 4, 0},  // type 2
    {9, 4, 2},  // type 3
}};

const StatusLayout *statusLayout(uint32_t statusType) {
    // Type 0 and any type above 3 give null, and the callers turn that into 0.
    if (statusType < 1 || statusType > kStatusLayouts.size()) return nullptr;
    return &kStatusLayouts[statusType - 1];
}

// Bytes per curve value, indexed by frame type - 1.
constexpr std::array<uint32_t, 3> kFrameValueSizes = {2, 4, 8};

constexpr std::array<uint32_t, 7> kClearableJournals = {1, 4, 9, 10, 11, 12, 13};

}  // namespace

extern "C" {

uint32_t xCOMSpeedSensorSpeed(uint32_t baud) {
    for (const SpeedCode &entry : kSpeedCodes)
        if (entry.baud == baud) return entry.deviceCode;
    return 0;
}

uint32_t xStatusTypeFromSensorModel(uint32_t modelCode) {
    // Only the low byte is compared, so 0x117 is treated as 0x17 and gives type 3. The original
    // model, "-18" and any other code give 0.
    switch (modelCode & 0xFFu) {
        case io5309::model::kModel3:
            return 1;
        case io5309::model::kModel4:
        case io5309::model::kModel17:
            return 3;
        default:
            return 0;
    }
}

uint32_t xStatusCountFromType(uint32_t statusType) {
    const StatusLayout *layout = statusLayout(statusType);
    return layout ? layout->count() : 0;
}

// With type 2, numbers 1 to 9 give 2, 10 to 13 give 3, and 14 or above gives 0. With type 3,
// numbers 14 and 15 give 8.
uint32_t xStatusSizeFromNumber(uint32_t statusType, uint32_t number) {
    const StatusLayout *layout = statusLayout(statusType);
    if (!layout || number < 1) return 0;
    if (number <= layout->twoByteItems) return 2;
    if (number <= layout->twoByteItems + layout->threeByteItems) return 3;
    if (number <= layout->count()) return 8;
    return 0;
}

// Sums every item's size, for example 46 for type 3. Unknown types have a count of 0 and so give
// 0.
uint32_t xStatusSizeFromType(uint32_t statusType) {
    uint32_t size = 0;
    for (uint32_t number = 1; number <= xStatusCountFromType(statusType); ++number)
        size += xStatusSizeFromNumber(statusType, number);
    return size;
}

uint32_t xDataSizeFromFramesType(uint32_t framesType) {
    if (framesType < 1 || framesType > kFrameValueSizes.size()) return 0;
    return kFrameValueSizes[framesType - 1];
}

// This is the inverse of xDataSizeFromFramesType: 2, 4 and 8 give 1, 2 and 3, and any other size,
// such as 3, gives 0.
uint32_t xFramesTypeFromDataSize(uint32_t dataSize) {
    const auto found = std::find(kFrameValueSizes.begin(), kFrameValueSizes.end(), dataSize);
    return found == kFrameValueSizes.end() ? 0
                                           : static_cast<uint32_t>(std::distance(kFrameValueSizes.begin(), found) + 1);
}

// Returns 1 only for codes in kClearableJournals.
int xCheckClearMagazine(uint32_t journalCode) {
    return std::find(kClearableJournals.begin(), kClearableJournals.end(), journalCode) != kClearableJournals.end() ? 1
                                                                                                                    : 0;
}

}  // extern "C"
