// The transducer commands on a simulated line: the demo line (a "-17" at
// 01 and a "-18" at 02, 9600 baud) unless a test names other devices.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devsim/transducer.h"
#include "io5309_protocol.h"
#include "sim_fixture.h"

namespace pwtest {

class TransducerLine : public SimLineTest {
protected:
    // Devices as profile lines; empty means the demo line.
    virtual std::string devices() { return {}; }
    // The speed the canal opens at.
    virtual uint32_t canalSpeed() { return 9600; }

    devsim::LineProfile profile() override {
        const std::string text = devices();
        if (text.empty()) return devsim::demoProfile();
        std::string error;
        auto parsed = devsim::parseProfile(text, &error);
        EXPECT_TRUE(parsed) << error;
        return parsed ? *parsed : devsim::LineProfile{};
    }

    void SetUp() override {
        SimLineTest::SetUp();
        canal_ = openLine(canalSpeed());
        ASSERT_NE(canal_, IO5309_INVALID_HANDLE);
        quickTimeouts(canal_);
    }

    PortHandle canal() const { return canal_; }

    devsim::Transducer &device(uint8_t address) {
        auto *found = dynamic_cast<devsim::Transducer *>(line().device(address));
        EXPECT_NE(found, nullptr) << "no transducer at " << int(address);
        return *found;
    }

    // The commands the line has received since the last clearJournal(),
    // once an identity query behind them has been answered (so every
    // command without a reply has been taken too). The query is left out.
    std::vector<devsim::ReceivedFrame> framesSent(uint16_t quietAddress = 1) {
        EXPECT_EQ(ipcCheckPresent(canal_, quietAddress), 1);
        auto frames = line().journal();
        if (!frames.empty()) frames.pop_back();
        return frames;
    }

    std::vector<uint8_t> commandsSent(uint16_t quietAddress = 1) {
        std::vector<uint8_t> commands;
        for (const auto &frame : framesSent(quietAddress)) commands.push_back(frame.command);
        return commands;
    }

private:
    PortHandle canal_ = IO5309_INVALID_HANDLE;
};

}  // namespace pwtest
