// Module commands that carry a guard value never show it in the exchange log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io5309_protocol.h"
#include "sim_fixture.h"

namespace {

namespace fs = std::filesystem;

// Sends the exchange log to a temporary file named per process. TearDown passes 0 to the same
// config item before the base teardown and then removes the file.
class ModuleLog : public pwtest::SimLineTest {
protected:
    void SetUp() override {
        SimLineTest::SetUp();
        // The process id in the name keeps parallel test runs apart. Removing any earlier file
        // means text() reads only this test's log.
        path_ = fs::temp_directory_path() / ("pwmodlog-" + std::to_string(getpid()) + ".log");
        fs::remove(path_);
        xSetDLLConfig(4, const_cast<char *>(path_.c_str()));
        int32_t on = 1;
        xSetDLLConfig(1, &on);
    }
    void TearDown() override {
        int32_t off = 0;
        xSetDLLConfig(1, &off);
        SimLineTest::TearDown();
        fs::remove(path_);
    }
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Formats a word as its two bytes in little-endian order, in lowercase hex. For example,
    // 0x1234 gives "34 12", the way it would appear in the log.
    static std::string hexPair(uint16_t word) {
        char s[8];
        std::snprintf(s, sizeof s, "%02x %02x", word & 0xFF, word >> 8);
        return s;
    }
    fs::path path_;
};

TEST_F(ModuleLog, GuardWordsAndTheConverterCodeAreMasked) {
    const PortHandle h = openLine();
    ASSERT_NE(h, IO5309_INVALID_HANDLE);
    const uint8_t bits = 0x81;
    ASSERT_EQ(vxSetDOut(h, 0x10, DOUT_XOR, &bits), 1);
    ASSERT_EQ(vx7310WriteTableEnd(h, 0x13, 1), 1);
    const uint8_t open[9] = {IO5309_ACCESS_CODE};
    // The open command to the fixed 7304 address carries IO5309_ACCESS_CODE in its first parameter
    // byte.
    ASSERT_EQ(ipcCmdRun(h, IO5309_7304_ADDRESS, IO5309_7304_OPEN, open, nullptr, 0, 0, 0), 1);

    const std::string log = text();
    EXPECT_EQ(log.find(hexPair(IO5309_OUTPUT_GUARD_WORD)), std::string::npos) << log;
    EXPECT_EQ(log.find(hexPair(IO5309_TABLE_END_WORD)), std::string::npos) << log;
    // Each expected line shows the frame's address and command, followed by xx where the
    // parameters begin.
    for (const char *masked : {"  05 64 00 00 10 00 50 xx", "  05 64 00 00 13 00 7c xx", "  05 64 00 00 00 00 e0 xx"})
        EXPECT_NE(log.find(masked), std::string::npos) << masked << "\n" << log;
    // A module command without a guard keeps its bytes.
    ASSERT_EQ(vx7302ClearICount(h, 0x11, 15), 1);
    // The clear-counters frame shows 0f, the 15 passed in, unmasked.
    EXPECT_NE(text().find("  05 64 00 00 11 00 61 0f"), std::string::npos) << text();
}

}  // namespace
