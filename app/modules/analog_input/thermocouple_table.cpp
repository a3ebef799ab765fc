/*
 * Converts typed microvolts to and from signed 16-bit device codes and packs tables into the
 * module's parameter block, its 8-byte code blocks and the 524-byte file. putU16 and getI16 write
 * and read every multi-byte field low byte first. putName and nameOfField handle the name field,
 * the same way in the block and in the file. No state is kept between calls.
 */
#include "modules/analog_input/thermocouple_table.h"

#include <algorithm>
#include <cmath>

namespace pw::thermo {

namespace {
constexpr double kPositive = 0.4096;
constexpr double kNegative = 0.4095875;

void putU16(uint8_t *at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
// Joins the two bytes and reads them as signed: bytes 255, 255 give -1, bytes 1, 0 give 1.
int16_t getI16(const uint8_t *at) { return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8)); }

std::string nameOfField(const uint8_t *field) {
    size_t n = 0;
    while (n < NameField && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char *>(field), n);
}

void putName(uint8_t *field, const std::string &name) {
    // Zero-filling first and copying at most 5 bytes leaves the sixth byte 0; a 7-byte name keeps
    // only its first 5 bytes.
    std::fill(field, field + NameField, uint8_t{0});
    const size_t n = std::min<size_t>(name.size(), MaxName);
    std::copy_n(reinterpret_cast<const uint8_t *>(name.data()), n, field);
}
}  // namespace

int32_t roundHalfAway(double x) {
    const double t = std::trunc(x);
    // Compares the fraction's size with 0.5 on either side of zero: 2.5 gives 3, 2.4 gives 2, -2.5
    // gives -3.
    if (x >= 0) return static_cast<int32_t>(x - t >= 0.5 ? t + 1 : t);
    return static_cast<int32_t>(std::fabs(x - t) >= 0.5 ? t - 1 : t);
}

int32_t codeOfMicrovolts(int32_t microvolts) {
    // The factor follows the input's sign: 1000 uV gives 409.6, rounded to 410; -1000 uV gives
    // -409.5875, rounded to -410.
    return roundHalfAway(microvolts * (microvolts >= 0 ? kPositive : kNegative));
}

int32_t microvoltsOfCode(int16_t code) { return roundHalfAway(code / (code >= 0 ? kPositive : kNegative)); }

std::array<uint8_t, ParameterBytes> parameterBlock(const Parameters &p) {
    std::array<uint8_t, ParameterBytes> block{};
    block[0] = static_cast<uint8_t>(p.start);
    block[1] = p.step;
    putName(block.data() + 2, p.name);
    return block;
}

Parameters parseParameters(const uint8_t *block) {
    return {static_cast<int8_t>(block[0]), block[1], nameOfField(block + 2)};
}

std::array<uint8_t, BlockBytes> codeBlock(const std::array<int16_t, Values> &codes, int k) {
    std::array<uint8_t, BlockBytes> block{};
    // k = 2 puts codes 8 to 11 into bytes 0-1, 2-3, 4-5 and 6-7.
    for (int i = 0; i < 4; ++i)
        putU16(block.data() + 2 * i, static_cast<uint16_t>(codes[static_cast<size_t>(4 * k + i)]));
    return block;
}

void takeCodeBlock(std::array<int16_t, Values> &codes, int k, const uint8_t *block) {
    for (int i = 0; i < 4; ++i) codes[static_cast<size_t>(4 * k + i)] = getI16(block + 2 * i);
}

std::vector<std::pair<int, int32_t>> curvePoints(const Parameters &p, const std::array<int32_t, Values> &values) {
    std::vector<std::pair<int, int32_t>> points;
    // With start -20 and step 10, point 3 lies at 10; a typed 32767 is dropped like an empty cell.
    for (int n = 0; n < Values; ++n)
        if (values[static_cast<size_t>(n)] != EmptyCell)
            points.emplace_back(p.start + n * p.step, values[static_cast<size_t>(n)]);
    return points;
}

std::optional<int> firstBeyond16Bits(const std::array<int32_t, Values> &values) {
    for (int n = 0; n < Values; ++n)
        if (!fits16(values[static_cast<size_t>(n)])) return n;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> encodeFile(const Table &table) {
    // The range check comes before any byte is built, so a refused table yields nothing partial;
    // negative values are stored as their 16-bit two's complement.
    if (firstBeyond16Bits(table.values)) return std::nullopt;
    std::vector<uint8_t> bytes(FileBytes, 0);
    putU16(bytes.data(), static_cast<uint16_t>(FileSignature));
    putU16(bytes.data() + 2, static_cast<uint16_t>(FileSignature >> 16));
    bytes[4] = static_cast<uint8_t>(table.parameters.start);
    bytes[5] = table.parameters.step;
    putName(bytes.data() + 6, table.parameters.name);
    for (int n = 0; n < Values; ++n)
        putU16(bytes.data() + 12 + 2 * n, static_cast<uint16_t>(table.values[static_cast<size_t>(n)]));
    return bytes;
}

std::optional<Table> decodeFile(const uint8_t *bytes, size_t size) {
    if (bytes == nullptr || size < FileBytes) return std::nullopt;
    Table t;
    t.parameters.start = static_cast<int8_t>(bytes[4]);
    t.parameters.step = bytes[5];
    t.parameters.name = nameOfField(bytes + 6);
    for (int n = 0; n < Values; ++n) t.values[static_cast<size_t>(n)] = getI16(bytes + 12 + 2 * n);
    return t;
}

}  // namespace pw::thermo
