// The exchange log: line format, masking of secrets, restart, file safety.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "devsim/line.h"
#include "io5309_protocol.h"
#include "sim_fixture.h"

namespace {

namespace fs = std::filesystem;

// Sets the log path (setting 4) and turns the log on (setting 1) before the line is opened, so the
// first exchange is already logged.
class ExchangeLog : public pwtest::SimLineTest {
protected:
    void SetUp() override {
        SimLineTest::SetUp();
        // Named after the process and the test so parallel runs do not share a file; removed first
        // so an old log cannot leak into text().
        dir_ = fs::temp_directory_path() / ("pwlog-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "io5309.log").string();
        xSetDLLConfig(4, const_cast<char *>(path_.c_str()));
        int32_t on = 1;
        xSetDLLConfig(1, &on);
        h_ = openLine();
        ASSERT_NE(h_, IO5309_INVALID_HANDLE);
    }
    // The log is turned off before the directory goes, so later tests do not write into a removed
    // path.
    void TearDown() override {
        int32_t off = 0;
        xSetDLLConfig(1, &off);
        SimLineTest::TearDown();
        fs::remove_all(dir_);
    }
    // Binary read keeps the "\r\n" line ends the assertions check.
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
    std::string path_;
    PortHandle h_ = IO5309_INVALID_HANDLE;
};

TEST_F(ExchangeLog, OneLinePerFrameEvent) {
    uint8_t reply[10];
    ASSERT_EQ(ipcCmdRun(h_, 1, 8, nullptr, reply, 10, 0, 0), 1);
    const std::string log = text();
    // Two-space prefix, 18 bytes as lowercase hex each followed by a space, then "\r\n"; rfind at
    // 0 demands the log start with this line.
    const std::string request = "  05 64 00 00 01 00 08 00 00 00 00 00 00 00 00 00 cd a4 \r\n";
    ASSERT_EQ(log.rfind(request, 0), 0u) << log;
    const std::string header = log.substr(request.size());
    EXPECT_EQ(header.rfind("        ", 0), 0u);
    // Eight spaces, 16 bytes at three characters each and "\r\n": 8 + 48 + 2 = 58 characters.
    EXPECT_EQ(header.size(), 8 + 16 * 3 + 2u) << header;
    EXPECT_EQ(header.substr(header.size() - 2), "\r\n");

    // The short timeout keeps the unanswered request to address 0x77 quick.
    comSetTimeOutConstant(h_, 50);
    ipcCmdRun(h_, 0x77, 8, nullptr, reply, 10, 0, 0);  // nobody answers
    EXPECT_NE(text().find("    ErrorPoketHeadNotRead: 00 00 \r\n"), std::string::npos);
}

TEST_F(ExchangeLog, SecretsNeverReachTheFile) {
    uint8_t params[9] = {1, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    ipcCmdRun(h_, 1, IO5309_CMD_SET_PASSWORD, params, nullptr, 0, IO5309_PRE_ACCESS, 0);
    ipcCmdRun(h_, 1, IO5309_CMD_VALUE, nullptr, nullptr, 0, IO5309_PRE_UNLOCK, 0);
    const std::string log = text();
    // Secret bytes must appear nowhere, not even as a run of four.
    EXPECT_EQ(log.find("11 22 33 44"), std::string::npos) << log;
    // The password frame keeps its first seven bytes up to the command; every byte after them
    // shows as "xx".
    EXPECT_NE(log.find("  05 64 00 00 01 00 04 xx xx xx xx xx xx xx xx xx xx xx \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  05 64 00 00 01 00 01 xx"), std::string::npos) << log;
    EXPECT_NE(log.find("  05 64 00 00 01 00 09 xx"), std::string::npos) << log;
    // An ordinary command keeps its bytes.
    EXPECT_NE(log.find("  05 64 00 00 01 00 06 00"), std::string::npos) << log;
}

TEST_F(ExchangeLog, PrivateAndNeverThroughALink) {
    uint8_t reply[10];
    ipcCmdRun(h_, 1, 8, nullptr, reply, 10, 0, 0);
    // The log must be readable and writable by its owner only.
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const fs::path target = dir_ / "target";
    std::ofstream(target) << "keep";
    // The log is swapped for a link to another file; the next exchange must not write through it,
    // so the target still holds "keep".
    fs::remove(path_);
    fs::create_symlink(target, path_);
    ipcCmdRun(h_, 1, 8, nullptr, reply, 10, 0, 0);
    std::ifstream in(target);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep");
}

TEST_F(ExchangeLog, RestartsAboveOneMebibyte) {
    const auto fill = [this](size_t size) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << std::string(size, 'x');
    };
    // A request line is 2 + 54 + 2 = 58 characters; this command writes only that line, so growth
    // equals it.
    const size_t requestLine = 2 + 18 * 3 + 2;
    fill(1048576);
    ipcCmdRun(h_, 1, IO5309_CMD_VALUE, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(fs::file_size(path_), 1048576 + requestLine) << "exactly 1 MiB is appended to";
    fill(1048577);
    ipcCmdRun(h_, 1, IO5309_CMD_VALUE, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(fs::file_size(path_), requestLine) << "one byte more and it starts again";
}

// Both threads share one handle and one log file.
TEST_F(ExchangeLog, LinesOfTwoThreadsNeverMix) {
    auto work = [this] {
        uint8_t reply[10];
        for (int i = 0; i < 30; ++i) ipcCmdRun(h_, 1, 8, nullptr, reply, 10, 0, 0);
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    std::istringstream in(text());
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        // getline removes "\n" only; both line kinds are 57 characters ending in '\r', so a mixed
        // line shows as a wrong length.
        const bool request = line.size() == 2 + 18 * 3 + 1;
        const bool header = line.size() == 8 + 16 * 3 + 1;
        EXPECT_TRUE(request || header) << line;
    }
    // 2 threads × 30 exchanges × 2 lines (request and header) = 120.
    EXPECT_EQ(lines, 2 * 30 * 2);
}

}  // namespace

namespace {

struct TraceRecord {
    PortHandle canal;
    std::string prefix;
    std::vector<uint8_t> bytes;
};

// Context is the vector given to xSetTraceHook; the bytes are copied into the record.
void recordTrace(void *context, PortHandle canal, const char *prefix, const uint8_t *bytes, uint32_t count) {
    static_cast<std::vector<TraceRecord> *>(context)->push_back(
        TraceRecord{canal, prefix, std::vector<uint8_t>(bytes, bytes + count)});
}

}  // namespace

// The trace hook sees the log's lines with their canal, log on or off, and
// never a masked byte.
TEST_F(ExchangeLog, TraceHookSeesEveryLineWithItsCanal) {
    std::vector<TraceRecord> lines;
    int32_t off = 0;
    xSetDLLConfig(1, &off);
    xSetTraceHook(&recordTrace, &lines);
    uint8_t reply[10];
    ASSERT_EQ(ipcCmdRun(h_, 1, 8, nullptr, reply, 10, 0, 0), 1);
    uint8_t params[9] = {1, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    ipcCmdRun(h_, 1, IO5309_CMD_SET_PASSWORD, params, nullptr, 0, IO5309_PRE_ACCESS, 0);
    // Removing the hook must stop the calls: the next exchange adds no record.
    xSetTraceHook(nullptr, nullptr);
    const size_t traced = lines.size();
    ipcCmdRun(h_, 1, 8, nullptr, reply, 10, 0, 0);  // after removal: nothing more
    EXPECT_EQ(lines.size(), traced);

    ASSERT_GE(lines.size(), 3u);
    // First record is the request: 18 bytes with the command at index 6; the reply header follows.
    EXPECT_EQ(lines[0].prefix, "  ");
    EXPECT_EQ(lines[0].bytes.size(), 18u);
    EXPECT_EQ(lines[0].bytes[6], 8);
    EXPECT_EQ(lines[1].prefix, "        ");
    EXPECT_EQ(lines[1].bytes.size(), 16u);
    bool sawPassword = false;
    for (const TraceRecord &r : lines) {
        EXPECT_EQ(r.canal, h_);
        if (r.prefix == "  " && r.bytes.size() > 6 && r.bytes[6] == IO5309_CMD_SET_PASSWORD) {
            sawPassword = true;
            EXPECT_EQ(r.bytes.size(), 7u);  // cut where the log writes "xx"
        }
    }
    EXPECT_TRUE(sawPassword);
    EXPECT_TRUE(text().empty());  // the log itself stayed off
}
