// Output codes of the analog output module and back, in extended
// precision, and the refusal of a code beyond the range's span.
#include <gtest/gtest.h>

#include <cmath>

#include "sim_fixture.h"

namespace {

TEST(DacConversion, CodeOfAValue) {
    struct Case {
        uint32_t range;
        float value;
        int32_t code;
    };
    // Exact full spans give 65534: the extended step lies just above 1/65535.
    const Case cases[] = {
        {2, 10.0f, 32767},  {1, 16.0f, 65534}, {2, 0.0f, 0},          {7, 5.0f, 65534},
        {0, 10.0f, 65534},  {3, 24.0f, 65534}, {0x102, 20.0f, 65534},  // only the low byte picks the range
        {0, 20.0f, 131069}, {0, -1.0f, -6553},                         // beyond the span: no clamping
    };
    for (const Case &c : cases) EXPECT_EQ(vxGetDACValue(c.range, c.value), c.code) << c.range << " " << c.value;
}

TEST(DacConversion, ValueOfACode) {
    EXPECT_EQ(vxGetRealValue(2, 65535), 20.0L);
    EXPECT_EQ(vxGetRealValue(0, 0), 0.0L);
    EXPECT_EQ(vxGetRealValue(0, 0x10000), 0.0L);  // only the low 16 bits count
    EXPECT_NEAR(static_cast<double>(vxGetRealValue(2, 32768)), 10.0002, 1e-4);
    EXPECT_EQ(vxGetRealValue(9, 65535), 5.0L);
}

class AnalogOutputRange : public pwtest::SimLineTest {};

TEST_F(AnalogOutputRange, CodeBeyondTheSpanIsRefusedAndNothingSent) {
    const PortHandle h = openLine();
    const int32_t tooLarge = vxGetDACValue(DAC_0_10V, 10.5f);
    ASSERT_GT(tooLarge, 65535);
    for (uint32_t code : {static_cast<uint32_t>(tooLarge), static_cast<uint32_t>(vxGetDACValue(0, -1.0f))}) {
        errClear();
        EXPECT_EQ(vx7307Activate(h, 0x12, code, 0), 0) << code;
        EXPECT_EQ(errGetLastError(), static_cast<uint32_t>(errBadParameter));
    }
    EXPECT_EQ(vx7307Activate(h, 0x12, 100, 0x10005), 0);
    EXPECT_EQ(line().journalSize(), 0u);
    EXPECT_EQ(vx7307Activate(h, 0x12, 65535, 0), 1);
}

}  // namespace
