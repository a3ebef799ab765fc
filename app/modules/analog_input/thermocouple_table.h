// The thermocouple table of the analog input module: the conversion between
// the microvolts a person types and the module's device codes, the grid
// order of the 256 values, the 8-byte parameter block, the blocks of a
// transfer and the 524-byte table file shared with Windows computers. Plain
// C++ (no Qt), so it is fuzzed and tested alone; names are raw
// Windows-1251 bytes (the window converts them).
//
// Any thread (pure functions and plain values).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pw::thermo {

inline constexpr int Values = 256;
inline constexpr int Blocks = 64;  // four codes a block
inline constexpr int BlockBytes = 8;
inline constexpr int ParameterBytes = 8;  // start, step, name field
inline constexpr int NameField = 6;       // at most 5 characters and a zero
inline constexpr int MaxName = 5;
inline constexpr size_t FileBytes = 524;
inline constexpr uint32_t FileSignature = 0x87235601u;
// What an empty or unreadable cell counts as.
inline constexpr int32_t EmptyCell = 32767;

// Rounds half away from zero.
int32_t roundHalfAway(double x);
// Microvolts to a device code: x 0.4096 (0 and above) or x 0.4095875
// (below 0), rounded half away from zero. Not cut to 16 bits: a caller
// checks fitsCode() before the code goes out.
int32_t codeOfMicrovolts(int32_t microvolts);
// A device code (signed 16-bit) back to microvolts, rounded the same way.
// 32-bit: code 17130 is 41821 uV.
int32_t microvoltsOfCode(int16_t code);
constexpr bool fits16(int32_t v) { return v >= -32768 && v <= 32767; }

// The grid cell of value n (0 to 255): row n / 4 + 1, column n % 4 + 1.
constexpr int gridRow(int n) { return n / 4 + 1; }
constexpr int gridColumn(int n) { return n % 4 + 1; }

// Start temperature, step and name of a table.
struct Parameters {
    int8_t start = 0;
    uint8_t step = 0;
    std::string name;  // Windows-1251 bytes, up to the first zero
    bool operator==(const Parameters &) const = default;
};

// The 8 bytes the module keeps: start, step, the name zero-filled (a
// longer name is cut to 5 bytes so the field stays terminated).
std::array<uint8_t, ParameterBytes> parameterBlock(const Parameters &p);
Parameters parseParameters(const uint8_t *block);  // 8 bytes

// Block k (0 to 63) of a transfer: codes 4k to 4k+3, little-endian.
std::array<uint8_t, BlockBytes> codeBlock(const std::array<int16_t, Values> &codes, int k);
// Puts block k's four codes into codes.
void takeCodeBlock(std::array<int16_t, Values> &codes, int k, const uint8_t *block);

// The points of a table's curve: (temperature of point n = start + n x
// step, microvolts), leaving out the empty cells (32767).
std::vector<std::pair<int, int32_t>> curvePoints(const Parameters &p, const std::array<int32_t, Values> &values);

// A table as a file holds it: microvolts as typed.
struct Table {
    Parameters parameters;
    std::array<int32_t, Values> values{};
    bool operator==(const Table &) const = default;
};

// The first value outside -32768..32767, if any: such a table is not saved
// (the file keeps 16 bits a value).
std::optional<int> firstBeyond16Bits(const std::array<int32_t, Values> &values);
// The 524 bytes of a file: signature, start, step, name field, the 256
// values (signed 16-bit, little-endian). Nothing when a value does not fit.
std::optional<std::vector<uint8_t>> encodeFile(const Table &table);
// A file's table: nothing when it is shorter than 524 bytes (nothing of it
// is taken then). The signature is not checked; bytes past 524 are ignored;
// the name is bytes 6 to 11 up to the first zero.
std::optional<Table> decodeFile(const uint8_t *bytes, size_t size);

}  // namespace pw::thermo
