// A tariff program as the configuration windows hold it: the four tables
// in the order in which they are written to the device (zones, schemes,
// seasons oldest first; exceptional days as read), each in a buffer of
// its own record type. A program read from the device is copied in here
// field by field, never past its record count or record size; a program
// parsed from a text file lives here until it is written.
//
// Plain C++ without Qt, for the tests and the fuzz target. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "io5309_tariff.h"

namespace pw::tariff {

// Journal codes of the four tables, in the order of TariffProgram.Tables.
inline constexpr std::array<uint32_t, 4> kTableJournals = {2, 3, 6, 7};
// Record sizes of the tables as the text parser makes them.
inline constexpr std::array<uint8_t, 4> kRecordSizes = {sizeof(TariffDayException), sizeof(TariffSeason),
                                                        sizeof(TariffScheme), sizeof(TariffZone)};

struct TariffTables {
    std::vector<TariffZone> zones;
    std::vector<TariffScheme> schemes;
    std::vector<TariffSeason> seasons;
    std::vector<TariffDayException> days;

    // Record count of table 0..3 (the TariffProgram order).
    size_t count(size_t table) const;
};

// The 24-bit power limit of a zone, in tenths of a watt.
uint32_t zoneLimit(const TariffZone &zone);
TariffZone makeZone(uint8_t hour, uint8_t minute, uint8_t tariff, uint32_t limit);

// The tables of a program read from the device: zones, schemes and seasons
// reversed to the written order (the device lists them newest first), the
// exceptional days as read. Each table gives at most ReadCount records of
// RecordSize bytes; fields a short record lacks read as 0; a table with no
// buffer is empty.
TariffTables tablesFromDevice(const TariffProgram &program);

// Record buffers in the device's record sizes for a write: each record is
// copied into a record of `recordSizes[table]` bytes (zero padded, or cut
// when the device's record is shorter). The buffers stay owned here; the
// program's Records point into them.
class DeviceProgram {
public:
    DeviceProgram(const TariffTables &tables, uint8_t powerPeriod, const std::array<uint8_t, 4> &recordSizes,
                  const std::array<uint16_t, 4> &capacityWords);
    DeviceProgram(const DeviceProgram &) = delete;
    DeviceProgram &operator=(const DeviceProgram &) = delete;
    const TariffProgram &program() const { return program_; }

private:
    std::array<std::vector<uint8_t>, 4> buffers_;
    TariffProgram program_{};
};

}  // namespace pw::tariff
