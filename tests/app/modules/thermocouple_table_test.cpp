// The thermocouple table rules: microvolts <-> device codes with the
// rounding half away from zero, 32-bit microvolts, the parameter block,
// the transfer blocks and the 524-byte file.
#include <gtest/gtest.h>

#include <numeric>

#include "modules/analog_input/thermocouple_table.h"

using namespace pw::thermo;

// The comment on each row gives the unrounded code, and rounding half away from zero yields the
// expected value. 80000 gives 32768, which is not clamped to sixteen bits.
TEST(ThermocoupleTable, MicrovoltsToCodes) {
    const struct {
        int32_t microvolts;
        int32_t code;
    } cases[] = {
        {1000, 410},                     // 409.6
        {-1000, -410},                   // -409.5875
        {0, 0},         {32767, 13421},  // an empty cell: 13421.36
        {1220, 500},                     // 499.712
        {-1221, -500},                   // -500.09
        {80000, 32768},                  // beyond 16 bits: not cut, the write refuses it
    };
    for (const auto &c : cases) EXPECT_EQ(codeOfMicrovolts(c.microvolts), c.code) << c.microvolts;
}

// The result is 32-bit. In sixteen bits, 41821 would wrap to 41821 - 65536 = -23715.
TEST(ThermocoupleTable, CodesToMicrovolts) {
    const struct {
        int16_t code;
        int32_t microvolts;
    } cases[] = {
        {410, 1001},     // 1000.98
        {-410, -1001},   // -1001.01
        {17130, 41821},  // 32-bit, not -23715
        {32767, 79998}, {-32768, -80002}, {0, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(microvoltsOfCode(c.code), c.microvolts) << c.code;
}

// Halves go away from zero, not to the even neighbour. So 2.5 gives 3 and -2.5 gives -3.
TEST(ThermocoupleTable, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    EXPECT_EQ(roundHalfAway(2.4999), 2);
    EXPECT_EQ(roundHalfAway(-2.4999), -2);
    EXPECT_EQ(roundHalfAway(0.5), 1);
    EXPECT_EQ(roundHalfAway(-0.5), -1);
}

// Indices fill four columns per row, counted from one. Index 5 gives row 5/4 + 1 = 2 and column
// 5%4 + 1 = 2. Index 255 gives row 64, column 4.
TEST(ThermocoupleTable, GridOrder) {
    EXPECT_EQ(gridRow(0), 1);
    EXPECT_EQ(gridColumn(0), 1);
    EXPECT_EQ(gridRow(5), 2);
    EXPECT_EQ(gridColumn(5), 2);
    EXPECT_EQ(gridRow(255), 64);
    EXPECT_EQ(gridColumn(255), 4);
}

// The block is the start as a signed byte (-20 is 0xEC), then the step, then a six-byte
// zero-padded name. Block k carries codes 4k to 4k + 3 little-endian, so -96 gives A0 FF. Taking
// every block back must rebuild the array.
TEST(ThermocoupleTable, ParameterBlockAndCodeBlocks) {
    const Parameters p{-20, 5, "K1"};
    const auto block = parameterBlock(p);
    const std::array<uint8_t, 8> expected = {0xEC, 5, 'K', '1', 0, 0, 0, 0};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(parseParameters(block.data()), p);
    // A longer name keeps its first five bytes and its terminator.
    EXPECT_EQ(parameterBlock({0, 1, "ABCDEFG"})[7], 0);

    std::array<int16_t, Values> codes{};
    std::iota(codes.begin(), codes.end(), int16_t{-100});
    const auto b = codeBlock(codes, 1);  // codes 4 to 7: -96 .. -93
    EXPECT_EQ(b[0], 0xA0);
    EXPECT_EQ(b[1], 0xFF);
    std::array<int16_t, Values> back{};
    for (int k = 0; k < Blocks; ++k) takeCodeBlock(back, k, codeBlock(codes, k).data());
    EXPECT_EQ(back, codes);
}

// Each temperature is start plus index times step, so index 3 gives -20 + 3*5 = -5. EmptyCell
// entries are skipped.
TEST(ThermocoupleTable, CurvePointsLeaveOutEmptyCells) {
    std::array<int32_t, Values> values;
    values.fill(EmptyCell);
    values[0] = -100;
    values[3] = 500;
    const auto points = curvePoints({-20, 5, "K"}, values);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (std::pair<int, int32_t>{-20, -100}));
    EXPECT_EQ(points[1], (std::pair<int, int32_t>{-5, 500}));
}

// The file has four fixed leading bytes, then the start byte (-5 is 0xFB), the step and the
// six-byte name, followed by 256 little-endian sixteen-bit values. Value 255 sits at 12 + 2*255 =
// 522 and 1000 = 0x03E8 gives E8 03. That makes 524 bytes in all.
TEST(ThermocoupleTable, FileBytes) {
    Table t;
    t.parameters = {-5, 10, "AB"};
    t.values.fill(EmptyCell);
    t.values[0] = -1;
    t.values[255] = 1000;
    const auto bytes = encodeFile(t);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), FileBytes);
    const std::vector<uint8_t> head = {0x01, 0x56, 0x23, 0x87, 0xFB, 10, 'A', 'B', 0, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes->begin()));
    EXPECT_EQ((*bytes)[522], 0xE8);
    EXPECT_EQ((*bytes)[523], 0x03);
    const auto back = decodeFile(bytes->data(), bytes->size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
}

// 32768 does not fit in sixteen bits, so encoding fails, and firstBeyond16Bits reports index 17.
// -32768 fits. A short buffer or a null one decodes to nothing.
TEST(ThermocoupleTable, FileRefusals) {
    Table t;
    t.values[17] = 32768;  // does not fit the file's 16 bits
    EXPECT_FALSE(encodeFile(t));
    EXPECT_EQ(firstBeyond16Bits(t.values), 17);
    t.values[17] = -32768;
    EXPECT_TRUE(encodeFile(t));

    std::vector<uint8_t> bytes(FileBytes - 1, 0);
    EXPECT_FALSE(decodeFile(bytes.data(), bytes.size()));  // short: nothing taken
    EXPECT_FALSE(decodeFile(nullptr, 0));
}

// The name occupies bytes 6 to 11. Six unterminated bytes are all taken, and a zero at byte 8 cuts
// the name to "AB". Byte 0xCD comes back unchanged.
TEST(ThermocoupleTable, FileNameUpToTheFirstZero) {
    std::vector<uint8_t> bytes(FileBytes, 0);
    const char unterminated[] = "ABCDEF";
    std::copy_n(unterminated, 6, bytes.begin() + 6);
    EXPECT_EQ(decodeFile(bytes.data(), bytes.size())->parameters.name, "ABCDEF");
    bytes[8] = 0;
    EXPECT_EQ(decodeFile(bytes.data(), bytes.size())->parameters.name, "AB");
    // Windows-1251 bytes pass as they are.
    bytes[6] = 0xCD;
    EXPECT_EQ(decodeFile(bytes.data(), bytes.size())->parameters.name,
              "\xCD"
              "B");
}
