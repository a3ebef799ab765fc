// Analog input module 0x7310: one signal measured in one of ten modes.
// Status byte 1: bit 0 restart, bit 6 no thermocouple table loaded, bit 7
// range exceeded. Status byte 2: bit 4 the table was loaded by the maker,
// bits 6 and 7 an external zero or gain calibration running.
//
// The thermocouple table is 256 device codes (microvolts x 0.4096) at the
// temperatures start + i x step, with an 8-byte parameter block (start,
// step, name). Writing any block opens a transfer; the table counts as
// loaded again only once the end mark arrives. The module starts with a
// maker's table of a thermocouple of about 41 uV per degree.
#pragma once

#include "devsim/modules/module.h"

namespace devsim {

class AnalogInputModule : public Module {
public:
    static constexpr size_t kTableSize = 256;

    AnalogInputModule(uint8_t address, uint32_t baud, const ModuleConfig &identity);

    // The signal at the input: microvolts for the voltage and thermocouple
    // modes, microamperes for the current mode.
    void setSignal(int32_t microunits);
    uint8_t mode() const;
    bool tableLoaded() const;
    bool tableByMaker() const;
    int16_t tableCode(size_t index) const;

private:
    struct Reading {
        int32_t value = 0;
        bool exceeded = false;
    };

    void advance() override;
    std::vector<uint8_t> dataReply();
    Reading read() const;
    Reading readThermocouple() const;
    std::optional<Reply> readBlock(uint8_t block) const;
    void writeBlock(const Request &request);
    void endTable(const Request &request);

    uint8_t mode_ = 1;
    uint8_t status1_;
    uint8_t calibration_ = 0;  // status byte 2 bits 6-7
    int32_t signal_ = 0;
    std::array<int16_t, kTableSize> table_{};
    std::array<uint8_t, 8> tableInfo_{};
    bool tableLoaded_ = true;
    bool tableByMaker_ = true;
};

}  // namespace devsim
