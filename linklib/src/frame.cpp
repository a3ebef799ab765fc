#include "frame.h"

#include <array>
#include <cstring>

#include "io5309_protocol.h"

namespace io5309 {

namespace {

// The register after shifting one byte through it, for every byte value:
// bit by bit, MSB first, the generator XORed in whenever bit 15 falls out.
constexpr std::array<uint16_t, 256> makeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t reg = static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            reg =
                (reg & 0x8000u) ? static_cast<uint16_t>((reg << 1) ^ IO5309_CRC_POLY) : static_cast<uint16_t>(reg << 1);
        table[byte] = reg;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = makeCrcTable();

}  // namespace

uint16_t frameCrc(const uint8_t *bytes, size_t count) {
    uint16_t reg = 0;
    for (size_t i = 0; i < count; ++i)
        reg = static_cast<uint16_t>((reg << 8) ^ kCrcTable[((reg >> 8) ^ bytes[i]) & 0xFF]);
    return reg;
}

void buildRequest(uint8_t frame[18], uint16_t address, uint8_t command, const uint8_t params[9]) {
    frame[0] = IO5309_SYNC1;
    frame[1] = IO5309_SYNC2;
    frame[2] = 0;
    frame[3] = 0;
    frame[4] = wireAddress(address);
    frame[5] = 0;
    frame[6] = command;
    if (params)
        std::memcpy(frame + 7, params, IO5309_PARAM_SIZE);
    else
        std::memset(frame + 7, 0, IO5309_PARAM_SIZE);
    const uint16_t crc = frameCrc(frame + 2, 14);
    frame[16] = static_cast<uint8_t>(crc >> 8);
    frame[17] = static_cast<uint8_t>(crc & 0xFF);
}

bool crcMatches(const uint8_t *bytes, size_t sizeWithCrc) {
    if (sizeWithCrc < 2) return false;
    const uint16_t crc = frameCrc(bytes, sizeWithCrc - 2);
    return bytes[sizeWithCrc - 2] == (crc >> 8) && bytes[sizeWithCrc - 1] == (crc & 0xFF);
}

size_t secretFrom(const uint8_t frame[18]) {
    constexpr size_t kParams = 7;
    const uint8_t command = frame[6];
    const bool guardPrefix = frame[7] == IO5309_PWCLEAR_0 && frame[8] == IO5309_PWCLEAR_1;
    switch (command) {
        case IO5309_CMD_ACCESS:        // access code
        case IO5309_CMD_UNLOCK:        // unlock code
        case IO5309_CMD_SET_PASSWORD:  // passwords, identity and module guard words
        case IO5309_CMD_TELECONTROL:   // confirmation word
        case 0x50:                     // module outputs carry the output guard word
        case IO5309_7310_TABLE_END:    // the thermocouple table-end word
        case IO5309_7304_OPEN:         // the converter's access code
            return kParams;
        case IO5309_CMD_SET_TIME:  // inside-data read behind the clear-code prefix
        case IO5309_CMD_GET_TIME:  // password clear
            return guardPrefix ? kParams : SIZE_MAX;
        default:
            return SIZE_MAX;
    }
}

}  // namespace io5309
