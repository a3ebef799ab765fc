// Small lookup tables: speed codes, status layouts, curve frame types,
// clearable journals.
#include "io5309.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

using Mapping = std::pair<uint32_t, uint32_t>;

// Each pair is a baud rate and the code xCOMSpeedSensorSpeed must return: from 1200 (5) down to
// 19200 (1) the code falls as the rate rises, the three faster rates take 17, 18 and 19, and any
// other rate, 0 and near misses such as 9601 included, gives 0.
TEST(Tables, DeviceSpeedCodes) {
    const Mapping cases[] = {
        {1200, 5},   {2400, 4},    {4800, 3}, {9600, 2}, {19200, 1}, {38400, 17},
        {57600, 18}, {115200, 19}, {0, 0},    {300, 0},  {76600, 0}, {9601, 0},  // rates the devices do not know
    };
    // The rate is streamed into the failure message so a failing case names itself.
    for (const auto &[baud, code] : cases) EXPECT_EQ(xCOMSpeedSensorSpeed(baud), code) << baud;
}

TEST(Tables, StatusLayoutOfModelAndType) {
    // Sensor model to status type; models 0x18 and 0 have no layout and must give type 0.
    const Mapping typeOfModel[] = {{3, 1}, {4, 3}, {0x17, 3}, {0x18, 0}, {0, 0}, {0x103, 1}};
    for (const auto &[model, type] : typeOfModel)
        EXPECT_EQ(xStatusTypeFromSensorModel(model), type) << "model " << model;

    struct Layout {
        uint32_t type, count, size;
    };
    // Item count and total byte size per status type; types 0 and 4 are outside the table and give
    // 0 for both.
    for (const Layout &l :
         {Layout{1, 10, 23}, Layout{2, 13, 30}, Layout{3, 15, 46}, Layout{0, 0, 0}, Layout{4, 0, 0}}) {
        EXPECT_EQ(xStatusCountFromType(l.type), l.count) << "type " << l.type;
        EXPECT_EQ(xStatusSizeFromType(l.type), l.size) << "type " << l.type;
    }
}

TEST(Tables, StatusItemSizes) {
    struct Item {
        uint32_t type, number, size;
    };
    // Sizes of single items by type and number; they add up to the layout sizes above, e.g. type 1
    // is 7 × 2 + 3 × 3 = 23 bytes. Item 0, numbers past the type's count and unknown types give 0.
    const Item cases[] = {
        {1, 1, 2}, {1, 7, 2},  {1, 8, 3},  {1, 10, 3}, {1, 11, 0}, {2, 9, 2},  {2, 10, 3}, {2, 13, 3}, {2, 14, 0},
        {3, 9, 2}, {3, 10, 3}, {3, 13, 3}, {3, 14, 8}, {3, 15, 8}, {3, 16, 0}, {1, 0, 0},  {0, 1, 0},  {4, 1, 0},
    };
    for (const Item &c : cases)
        EXPECT_EQ(xStatusSizeFromNumber(c.type, c.number), c.size) << "type " << c.type << " item " << c.number;
}

TEST(Tables, CurveFrameTypes) {
    // The two lookups must be inverses of each other on the three known frame types.
    for (const auto &[type, size] : {Mapping{1, 2}, Mapping{2, 4}, Mapping{3, 8}}) {
        EXPECT_EQ(xDataSizeFromFramesType(type), size);
        EXPECT_EQ(xFramesTypeFromDataSize(size), type);
    }
    for (uint32_t unknown : {0u, 4u, 0xFFFFFFFFu}) EXPECT_EQ(xDataSizeFromFramesType(unknown), 0u) << unknown;
    for (uint32_t unknown : {0u, 1u, 3u, 16u}) EXPECT_EQ(xFramesTypeFromDataSize(unknown), 0u) << unknown;
}

TEST(Tables, ClearableJournals) {
    // Sweeps codes 0 to 16, so any code wrongly marked clearable or not clearable fails with its
    // number.
    for (uint32_t code = 0; code <= 16; ++code) {
        const bool clearable = code == 1 || code == 4 || (code >= 9 && code <= 13);
        EXPECT_EQ(xCheckClearMagazine(code), clearable ? 1 : 0) << code;
    }
}

}  // namespace
