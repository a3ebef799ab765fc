// pwctl against the simulated demo line on a pseudo-terminal: every
// command in every output form (compared field by field), the exit
// statuses, paced reading and its stop by a signal, raw frames as the line
// saw them, and the fast search.
#include <gtest/gtest.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "config/clock_timing.h"
#include "devsim/line.h"
#include "devsim/profile.h"
#include "io5309_protocol.h"
#include "pwctl_commands.h"
#include "pwctl_options.h"
#include "pwctl_run.h"

using namespace pwctl_test;

namespace {

using Fields = std::map<std::string, std::string>;

// Fixture that starts a simulated line with the demo profile before each test. A line that will
// not start throws std::runtime_error with its reason, which fails the test.
class DemoLine : public ::testing::Test {
protected:
    void SetUp() override { line_ = start(devsim::demoProfile()); }
    static std::unique_ptr<devsim::Line> start(devsim::LineProfile profile) {
        auto line = std::make_unique<devsim::Line>(std::move(profile));
        std::string why;
        if (!line->start(&why)) throw std::runtime_error(why);
        return line;
    }
    // Prepends the global options so a run talks to this fixture's pseudo-terminal with a 100 ms
    // timeout; {"info", "02"} becomes {"--port", path, "--timeout", "100", "info", "02"}.
    std::vector<std::string> on(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--port", line_->slavePath(), "--timeout", "100"});
        return args;
    }
    std::unique_ptr<devsim::Line> line_;
};

// "k=v unit  k=v" words of a text line; the unit stays with the value.
Fields textFields(const std::string &line) {
    // Words are split on two spaces, so a unit after a single space stays in the value: "a=1 V
    // b=2" gives a = "1 V" and b = "2".
    Fields f;
    size_t at = 0;
    // The <= lets the last word, which has no separator after it, be read; `at` then jumps two
    // past the end and the loop stops.
    while (at <= line.size()) {
        size_t end = line.find("  ", at);
        if (end == std::string::npos) end = line.size();
        const std::string word = line.substr(at, end - at);
        const size_t eq = word.find('=');
        // Only the first '=' splits, so a value may itself contain '='. A word without one is
        // dropped, and a repeated key keeps its last value.
        if (eq != std::string::npos) f[word.substr(0, eq)] = word.substr(eq + 1);
        at = end + 2;
    }
    return f;
}

// Vertical text is one "key: value" per line. Lines without ": " are skipped, and the value is
// everything after the first ": ".
Fields verticalFields(const std::string &text) {
    Fields f;
    for (const std::string &l : lines(text)) {
        const size_t colon = l.find(": ");
        if (colon != std::string::npos) f[l.substr(0, colon)] = l.substr(colon + 2);
    }
    return f;
}

// Splits one CSV line, honouring quotes: commas inside quotes stay in the cell, and a doubled
// quote inside quotes is one quote character. `"x,""y""",z` gives the cells `x,"y"` and `z`. It
// starts with one empty cell, so an empty line gives one empty cell and "a,,b" gives three.
std::vector<std::string> csvCells(const std::string &line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A quote followed by another quote inside a quoted cell is an escaped quote; the
            // second one is skipped.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cells.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cells.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// A flat JSON object of strings and numbers, as pwctl writes it.
Fields jsonFields(const std::string &line) {
    Fields f;
    size_t i = 0;
    // Called with i on an opening quote. It copies up to the closing quote, takes the character
    // after a backslash as it is, and leaves i just past the closing quote.
    auto str = [&] {
        std::string s;
        ++i;  // the quote
        while (i < line.size() && line[i] != '"') {
            if (line[i] == '\\') ++i;
            s += line[i++];
        }
        ++i;
        return s;
    };
    EXPECT_EQ(line.front(), '{') << line;
    EXPECT_EQ(line.back(), '}') << line;
    // Parsing starts after the brace. No whitespace is expected between tokens, as pwctl writes
    // none.
    i = 1;
    // The loop runs while a key's quote follows, so it ends on the closing brace.
    while (i < line.size() && line[i] == '"') {
        const std::string key = str();
        EXPECT_EQ(line[i], ':') << line;
        ++i;
        if (line[i] == '"') {
            f[key] = str();
        } else {
            // A number is kept as written, up to the next comma or brace. The extra "#number:" key
            // lets tests tell a JSON number from a string: {"f":50.01} gives f = "50.01" and
            // "#number:f" = "1".
            const size_t end = line.find_first_of(",}", i);
            f[key] = line.substr(i, end - i);
            f["#number:" + key] = "1";
            i = end;
        }
        if (line[i] == ',') ++i;
    }
    return f;
}

// The records of an output in any form.
std::vector<Fields> records(const std::string &out, const std::string &format, bool vertical) {
    // Turns one command's output in any of the three forms into one Fields per record. The flag
    // from lines() must be set unless the output is empty, so an output ending mid-line fails the
    // expectation.
    std::vector<Fields> r;
    bool whole = false;
    const std::vector<std::string> ls = lines(out, &whole);
    EXPECT_TRUE(whole || out.empty()) << "a cut line: " << out;
    if (format == "text") {
        // Vertical text is a single record made from all of its lines.
        if (vertical) return {verticalFields(out)};
        for (const std::string &l : ls) r.push_back(textFields(l));
    } else if (format == "csv") {
        if (ls.empty()) return r;
        // The first CSV line names the columns. Every later line must have as many cells, and each
        // cell is stored under its column's name.
        const std::vector<std::string> header = csvCells(ls[0]);
        for (size_t k = 1; k < ls.size(); ++k) {
            const std::vector<std::string> cells = csvCells(ls[k]);
            EXPECT_EQ(cells.size(), header.size()) << ls[k];
            Fields f;
            for (size_t c = 0; c < header.size() && c < cells.size(); ++c) f[header[c]] = cells[c];
            r.push_back(f);
        }
    } else {
        // JSON and text without vertical layout both give one record per line.
        for (const std::string &l : ls) r.push_back(jsonFields(l));
    }
    return r;
}

// The value without the unit that text appends.
std::string bare(const std::string &value) { return value.substr(0, value.find(' ')); }
// Reads the leading number of a value: "50.01 Hz" gives 50.01. std::stod throws on a non-number,
// which the read case checks with EXPECT_NO_THROW.
double number(const std::string &value) { return std::stod(bare(value)); }

}  // namespace

TEST_F(DemoLine, EveryCommandInEveryForm) {
    // A records count of 0 accepts any non-empty result. The check receives the format so it can
    // test details that only JSON or only text carry.
    struct Case {
        std::vector<std::string> args;
        bool vertical;
        size_t records;  // 0: some
        std::function<void(const std::vector<Fields> &, const std::string &format)> check;
    };
    const Case cases[] = {
        {{"scan", "--from", "00", "--to", "03", "--speeds", "9600"},
         false,
         3,
         [](const std::vector<Fields> &r, const std::string &) {
             EXPECT_EQ(r[0].at("address"), "01");
             EXPECT_EQ(r[0].at("name"), "ИПЦ 5309-17-3.1");
             EXPECT_EQ(bare(r[0].at("serial")), "1701");
             EXPECT_EQ(bare(r[0].at("speed")), "9600");
             EXPECT_EQ(r[0].at("port"), "COM1");
             EXPECT_EQ(r[0].at("identity").size(), 64u);
             EXPECT_EQ(r[1].at("address"), "02");
             EXPECT_EQ(bare(r[1].at("serial")), "1801");
         }},
        {{"info", "02"},
         true,
         1,
         [](const std::vector<Fields> &r, const std::string &) {
             EXPECT_EQ(r[0].at("kind"), "transducer");
             EXPECT_EQ(r[0].at("name"), "ИПЦ 5309-18-3.1");
             EXPECT_EQ(bare(r[0].at("software_version")), "10");
             EXPECT_EQ(r[0].at("status").size(), 2u);
             // The demo "-18" runs 83.4 s ahead.
             EXPECT_NEAR(number(r[0].at("difference_ms")), 83400, 1000);
         }},
        {{"info", "11"},
         true,
         1,
         [](const std::vector<Fields> &r, const std::string &) {
             EXPECT_EQ(r[0].at("kind"), "module");
             EXPECT_EQ(bare(r[0].at("serial")), "7302");
             EXPECT_EQ(bare(r[0].at("software_version")), "245");
         }},
        {{"read", "01"},
         false,
         1,
         [](const std::vector<Fields> &r, const std::string &format) {
             // Every listed quantity must be present and numeric in each form; in JSON it must
             // also be written as a number, not as a string.
             for (const char *key : {"I_A", "U_B", "P_C", "cos_A", "E_AP", "f"}) {
                 ASSERT_TRUE(r[0].count(key)) << key;
                 EXPECT_NO_THROW(number(r[0].at(key))) << key;
                 if (format == "json") {
                     EXPECT_TRUE(r[0].count(std::string("#number:") + key)) << key;
                 }
             }
             EXPECT_NEAR(number(r[0].at("f")), 50, 1);
             if (format == "text") {
                 // In text the frequency carries its unit after one space, so the suffix from that
                 // space on is " Hz".
                 EXPECT_EQ(r[0].at("f").substr(r[0].at("f").find(' ')), " Hz");
             }
             EXPECT_EQ(r[0].at("time").size(), 24u);  // 2026-12-16T19:10:00.123Z
             EXPECT_EQ(r[0].at("time").back(), 'Z');
         }},
        {{"read", "01", "--mask", "80"},
         false,
         1,
         [](const std::vector<Fields> &r, const std::string &) {
             EXPECT_TRUE(r[0].count("f"));
             EXPECT_FALSE(r[0].count("I_A"));  // only the groups of the mask
         }},
        {{"clock", "02"},
         true,
         1,
         [](const std::vector<Fields> &r, const std::string &) {
             EXPECT_NEAR(number(r[0].at("difference_ms")), 83400, 1000);
             // The difference starts with its sign, a space and whole seconds, so 83.4 s ahead
             // reads "+ 83".
             EXPECT_EQ(r[0].at("difference").substr(0, 4), "+ 83");
         }},
        {{"journal", "01", "5"},
         false,
         0,
         [](const std::vector<Fields> &r, const std::string &) {
             EXPECT_EQ(bare(r[0].at("index")), "1");
             EXPECT_GE(r[0].size(), 3u);
         }},
        {{"raw", "01", "08", "--reply", "10"},
         false,
         1,
         [](const std::vector<Fields> &r, const std::string &) {
             EXPECT_EQ(r[0].at("command"), "08");
             // The reply is written as two hex digits per byte, so the 10 bytes asked for give 20
             // characters.
             EXPECT_EQ(r[0].at("reply").size(), 20u);
             EXPECT_EQ(r[0].at("reply").substr(0, 4), "5309");  // the type code, high byte first
         }},
    };
    for (const Case &c : cases) {
        std::map<std::string, std::vector<Fields>> byFormat;
        for (const std::string format : {"text", "csv", "json"}) {
            std::vector<std::string> args = on(c.args);
            // --format is put ahead of the port options, so it is still given before the command.
            args.insert(args.begin(), {"--format", format});
            const Outcome run = runPwctl(args);
            const std::string what = c.args[0] + " " + c.args[1] + " as " + format;
            ASSERT_EQ(run.status, 0) << what << "\n" << run.err;
            // Vertical layout applies only to text; CSV and JSON keep one record per line even for
            // single-record commands.
            const std::vector<Fields> r = records(run.out, format, c.vertical && format == "text");
            if (c.records)
                ASSERT_EQ(r.size(), c.records) << what << "\n" << run.out;
            else
                ASSERT_FALSE(r.empty()) << what;
            // Placed after the count assertions, which name the run themselves, so failures inside
            // the check are labelled with the command and format.
            SCOPED_TRACE(what);
            c.check(r, format);
            byFormat[format] = r;
        }
        // The same records and keys in every form; fields that do not move
        // with time have the same values.
        for (const char *format : {"csv", "json"}) {
            ASSERT_EQ(byFormat[format].size(), byFormat["text"].size()) << c.args[0] << " " << format;
            for (size_t k = 0; k < byFormat["text"].size(); ++k)
                for (const auto &[key, value] : byFormat["text"][k]) {
                    ASSERT_TRUE(byFormat[format][k].count(key)) << c.args[0] << " " << format << " " << key;
                    if (key == "address" || key == "name" || key == "serial" || key == "identity" || key == "reply" ||
                        key == "kind") {
                        EXPECT_EQ(bare(byFormat[format][k].at(key)), bare(value)) << c.args[0] << " " << key;
                    }
                }
        }
    }
}

TEST_F(DemoLine, ExitStatusSaysWhatFailed) {
    // The fixture's line does not answer at 05, so the run fails with status 1, the reception
    // error on stderr and nothing on stdout.
    const Outcome silent = runPwctl(on({"info", "05"}));
    EXPECT_EQ(silent.status, 1);
    EXPECT_NE(silent.err.find("Заголовок пакета не получен"), std::string::npos) << silent.err;
    EXPECT_TRUE(silent.out.empty());

    // A usage error gives status 2 with the usage text and the rejected value, here 1FF.
    const Outcome range = runPwctl(on({"scan", "--to", "1FF"}));
    EXPECT_EQ(range.status, 2);
    EXPECT_NE(range.err.find("usage: pwctl"), std::string::npos) << range.err;
    EXPECT_NE(range.err.find("1FF"), std::string::npos) << range.err;

    // An unopenable port is status 1, and the message names its path; on() is not used because the
    // port is given directly.
    const Outcome noLine = runPwctl({"--port", "/nonexistent/tty", "info", "01"});
    EXPECT_EQ(noLine.status, 1);
    EXPECT_NE(noLine.err.find("/nonexistent/tty"), std::string::npos) << noLine.err;

    // Journal 2 on device 01 is refused as a usage error, status 2, not as a line failure.
    const Outcome unknownJournal = runPwctl(on({"journal", "01", "2"}));
    EXPECT_EQ(unknownJournal.status, 2);

    const Outcome help = runPwctl({"read", "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 tests that the help text begins with this usage line; help goes to
    // stdout with status 0.
    EXPECT_EQ(help.out.rfind("usage: pwctl [OPTIONS] read ADDR", 0), 0u) << help.out;
}

TEST_F(DemoLine, ReadCountGivesExactlyThatManyLines) {
    // Without --every the text run keeps the default pacing, yet --count still caps it at three
    // lines.
    const Outcome text = runPwctl(on({"read", "01", "--count", "3"}));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(lines(text.out).size(), 3u);
    const Outcome csv = runPwctl(on({"--format", "csv", "read", "01", "--count", "3", "--every", "0"}));
    ASSERT_EQ(csv.status, 0) << csv.err;
    // CSV adds a header, so three readings make four lines; --every 0 reads without waiting
    // between them.
    EXPECT_EQ(lines(csv.out).size(), 4u);  // the header and three readings
}

TEST_F(DemoLine, PacedReadKeepsTheWallClockAndStopsWholeOnSigint) {
    bool signalled = false;
    // The callback watches the output as it grows and sends SIGINT once the header and four
    // readings are in. The flag makes sure it is sent only once.
    const Outcome run = runPwctl(on({"--format", "csv", "read", "01", "--every", "200"}), 20000,
                                 [&](const std::string &out, pid_t pid) {
                                     if (!signalled && lines(out).size() >= 5) {  // the header and four readings
                                         kill(pid, SIGINT);
                                         signalled = true;
                                     }
                                 });
    ASSERT_TRUE(signalled) << run.err;
    // An interrupted paced read still exits with 0, and records() fails on any line cut short by
    // the signal.
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<Fields> r = records(run.out, "csv", false);  // checks every line is whole
    ASSERT_GE(r.size(), 4u);
    // On the grid: readings 200 ms apart on the wall clock, no drift.
    auto ms = [](const std::string &iso) {
        return std::stoi(iso.substr(17, 2)) * 1000 + std::stoi(iso.substr(20, 3)) +
               60000 * std::stoi(iso.substr(14, 2));
    };
    const int first = ms(r[0].at("time"));
    for (size_t k = 1; k < r.size(); ++k) {
        // The offset is measured from reading k's own grid point, first + 200·k, not from the
        // previous reading. If reading 3 lands at first + 630, its offset is 30. A late wake moves
        // one reading without pushing the later ones, so every offset stays under 150.
        const int offset = ms(r[k].at("time")) - first - 200 * static_cast<int>(k);
        EXPECT_GE(offset, -5) << k;
        EXPECT_LT(offset, 150) << k;  // a loaded machine wakes late, but never adds up
    }
}

TEST_F(DemoLine, RawSendsExactlyTheFrameGiven) {
    // The journal is cleared so that only this run's frames are counted.
    line_->clearJournal();
    char logPath[] = "/tmp/pwctl-log-XXXXXX";
    // mkstemp makes a unique file and opens it; the descriptor is closed at once because pwctl
    // writes the log by path.
    const int logFd = mkstemp(logPath);
    ASSERT_GE(logFd, 0);
    close(logFd);
    const Outcome run =
        runPwctl(on({"raw", "12", "2C", "0102030405060708", "--reply", "0", std::string("--log=") + logPath}));
    ASSERT_EQ(run.status, 0) << run.err;
    // The exchange log has the frame: one hex line.
    std::ifstream log(logPath);
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    unlink(logPath);
    EXPECT_NE(logged.find("2c 01 02 03 04 05 06 07 08"), std::string::npos) << logged;
    ASSERT_TRUE(line_->waitForFrames(1, 2000));
    const std::vector<devsim::ReceivedFrame> frames = line_->journal();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].crcOk);
    EXPECT_EQ(frames[0].address, 0x12);
    EXPECT_EQ(frames[0].command, 0x2C);
    // The eight given bytes fill the first of nine parameter bytes; the last one stays 0.
    EXPECT_EQ(frames[0].params, (std::array<uint8_t, 9>{1, 2, 3, 4, 5, 6, 7, 8, 0}));

    line_->clearJournal();
    // --access 258 makes pwctl send three frames: command 01, then 06 carrying 258 = 0x0102 low
    // byte first (02, 01), then the command itself.
    const Outcome access = runPwctl(on({"raw", "01", "2D", "--reply", "0", "--access", "258"}));
    ASSERT_EQ(access.status, 0) << access.err;
    // The frames reach the line's journal on their own, so the test waits for the expected count
    // before reading it.
    ASSERT_TRUE(line_->waitForFrames(3, 2000));
    const std::vector<devsim::ReceivedFrame> withAccess = line_->journal();
    ASSERT_EQ(withAccess.size(), 3u);  // the access opening, the value, the command
    EXPECT_EQ(withAccess[0].command, 0x01);
    EXPECT_EQ(withAccess[1].command, 0x06);
    EXPECT_EQ(withAccess[1].params[0], 0x02);
    EXPECT_EQ(withAccess[1].params[1], 0x01);
    EXPECT_EQ(withAccess[2].command, 0x2D);
}

TEST_F(DemoLine, FastScanFindsEveryDemoDeviceTheSlowOneIncluded) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome fast = runPwctl(on({"--format", "csv", "scan", "--fast", "--from", "00", "--to", "1F"}));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(fast.status, 0) << fast.err;
    std::vector<std::string> addresses;
    // The fast search must list the same addresses as the demo profile's devices, in ascending
    // order, and print no slow-device warning.
    for (const Fields &f : records(fast.out, "csv", false)) addresses.push_back(f.at("address"));
    EXPECT_EQ(addresses,
              (std::vector<std::string>{"01", "02", "03", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"}));
    EXPECT_EQ(fast.err.find("slowly"), std::string::npos) << fast.err;
    // The time is taken around the whole run, including process start.
    EXPECT_LT(took, std::chrono::seconds(15));  // a guard against a full-length wait, not a speed test
}

TEST(PwctlFastScan, ALateDeviceIsReportedNotMissedNorMisplaced) {
    // 9600 baud: the bound is 38 ms on the wire + 40 ms margin. A reply
    // begun within the margin after it is heard out; a later one lands in
    // the next address's wait, which a second question exposes.
    for (const char *latency : {"95", "130"}) {
        SCOPED_TRACE(latency);
        // Three devices at 9600 baud with default latency except 05; parsing is trusted here
        // because the text is fixed.
        auto profile = *devsim::parseProfile(std::string("transducer 03 9600 serial=3\n"
                                                         "transducer 05 9600 serial=5 latency=") +
                                             latency + "\ntransducer 08 9600 serial=8\n");
        devsim::Line line(std::move(profile));
        std::string why;
        ASSERT_TRUE(line.start(&why)) << why;
        const Outcome run = runPwctl({"--port", line.slavePath(), "--format", "csv", "scan", "--fast", "--speeds",
                                      "9600", "--from", "00", "--to", "0A"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> addresses;
        for (const Fields &f : records(run.out, "csv", false)) addresses.push_back(f.at("address"));
        EXPECT_EQ(addresses, (std::vector<std::string>{"03", "08"}));  // never listed under 06
        EXPECT_NE(run.err.find("address 05 answers slowly"), std::string::npos) << run.err;
        // The full search finds it.
        const Outcome full = runPwctl({"--port", line.slavePath(), "--timeout", "300", "--format", "csv", "scan",
                                       "--speeds", "9600", "--from", "04", "--to", "06"});
        ASSERT_EQ(full.status, 0) << full.err;
        const std::vector<Fields> found = records(full.out, "csv", false);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].at("address"), "05");
    }
}

TEST(PwctlFastScan, TwoPortsTogetherKeepThePortByPortOrder) {
    // COM1's devices come first, though COM2's answer sooner.
    auto first =
        std::make_unique<devsim::Line>(*devsim::parseProfile("transducer 20 9600 serial=20 latency=20\n"
                                                             "transducer 04 9600 serial=4 latency=20\n"));
    auto second = std::make_unique<devsim::Line>(*devsim::parseProfile("transducer 02 9600 serial=2\n"));
    std::string why;
    ASSERT_TRUE(first->start(&why)) << why;
    ASSERT_TRUE(second->start(&why)) << why;
    // Port names follow the order of the --port options: the first line is COM1 and the second
    // COM2.
    const Outcome run = runPwctl({"--port", first->slavePath(), "--port", second->slavePath(), "--format", "csv",
                                  "scan", "--fast", "--speeds", "9600", "--from", "00", "--to", "20"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> found;
    for (const Fields &f : records(run.out, "csv", false)) found.push_back(f.at("port") + ":" + f.at("address"));
    // Within a port, addresses are ascending (04 before 20), and all of COM1 comes before COM2.
    EXPECT_EQ(found, (std::vector<std::string>{"COM1:04", "COM1:20", "COM2:02"}));
    // Both lines were searched at once: their requests overlap in time.
    const auto a = first->journal(), b = second->journal();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // The two checks together say that the journals' time spans intersect: each line got a request
    // before the other line's last one.
    EXPECT_LT(b.front().at, a.back().at);
    EXPECT_LT(a.front().at, b.back().at);
}

TEST_F(DemoLine, SyncMinuteBroadcastsOnTheMinute) {
    // In process, on a computer clock 1.5 s before a minute's end.
    pw::timing::SystemWallClock system;
    // Shifts the clock so that it reads 1.5 s before a whole minute. At 20.0 s into a minute, 40 s
    // remain, so the shift is 38.5 s and the shifted clock reads 58.5 s. At 59 s in, the shift is
    // -0.5 s, and the clock still reads 58.5 s.
    const int64_t shift = (pw::timing::kNsPerMinute - system.now() % pw::timing::kNsPerMinute) - 1'500'000'000LL;
    pw::timing::ShiftedWallClock shifted(system, shift);
    pw::timing::setWallClock(&shifted);
    const pwctl::ParseOutcome parsed =
        pwctl::parseArguments({"--port", line_->slavePath(), "--format", "json", "clock", "all", "--sync-minute"});
    ASSERT_TRUE(parsed.invocation) << parsed.error;
    char *text = nullptr;
    size_t size = 0;
    // open_memstream collects the output in memory. The stop flag is never set, so the command
    // runs to completion.
    std::FILE *out = open_memstream(&text, &size);
    const std::atomic<bool> stop{false};
    const int status = pwctl::runCommand(*parsed.invocation, out, stderr, stop);
    // The real clock is restored right after the run, before any assertion can end the test early.
    pw::timing::setWallClock(nullptr);
    std::fclose(out);
    const std::string output(text, size);
    std::free(text);
    ASSERT_EQ(status, 0);
    // The trailing newline is dropped, since jsonFields expects the object to end on '}'.
    const Fields f = jsonFields(output.substr(0, output.size() - 1));
    EXPECT_EQ(f.at("address"), "all");
    EXPECT_EQ(f.at("minute_sync"), "sent");
    ASSERT_TRUE(line_->waitForFrames(1, 1000));
    const auto journal = line_->journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].command, IO5309_CMD_SET_TARIFF_ZONE);
    EXPECT_EQ(journal[0].address, IO5309_BROADCAST);
    // Its last bit on the minute (the shifted clock's), within a loaded machine's wake-up.
    const int64_t at =
        std::chrono::duration_cast<std::chrono::nanoseconds>(journal[0].wallAt.time_since_epoch()).count() + shift;
    // Signed distance to the nearest whole minute: adding half a minute before the modulo and
    // subtracting it after maps the result into ±30 s. At 59.95 s into a minute, (59.95 + 30) mod
    // 60 − 30 = −0.05 s.
    const int64_t intoMinute =
        (at + pw::timing::kNsPerMinute / 2) % pw::timing::kNsPerMinute - pw::timing::kNsPerMinute / 2;
    EXPECT_LT(std::llabs(intoMinute), 100'000'000LL) << intoMinute;
}

// A port whose device node refuses the user: pwctl says which group owns it
// and how to join it. As root, the node is given to a serial group and pwctl
// runs from a child that has become an ordinary user.
TEST(PwctlAccess, ARefusedPortNamesItsGroup) {
    int master = -1, slave = -1;
    char node[128] = {};
    // Only the node's path is needed, so the slave side is closed; the master stays open to keep
    // the node in existence until the end.
    ASSERT_EQ(openpty(&master, &slave, node, nullptr, nullptr), 0);
    close(slave);
    const bool root = geteuid() == 0;
    if (root) {
        // As root, the node is given to dialout, or to tty where there is no such group.
        const group *serial = getgrnam("dialout");
        if (!serial) serial = getgrnam("tty");
        ASSERT_NE(serial, nullptr);
        ASSERT_EQ(chown(node, 0, serial->gr_gid), 0);
        ASSERT_EQ(chmod(node, 0660), 0);
    } else {
        // An ordinary user cannot change the owner, so mode 0 refuses the user whatever the node's
        // group is.
        ASSERT_EQ(chmod(node, 0), 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(node, &st), 0);
    // The expected group name is read back from the node, so the check holds for whichever group
    // owns it.
    const group *owner = getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string name = owner->gr_name;
    // A refusal counts only with status 1 and a message naming the group and the usermod command
    // that joins it.
    auto refused = [&] {
        const Outcome o = runPwctl({"--port", node, "info", "01"});
        return o.status == 1 && o.err.find("belongs to group " + name) != std::string::npos &&
               o.err.find("usermod -aG " + name + " $USER") != std::string::npos;
    };
    if (root) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The alarm ends a hung child after 60 s. Supplementary groups are dropped first, then
            // the gid and then the uid, because after setuid the process could no longer change
            // its gid. The child leaves with _exit so that the parent's test state is not torn
            // down a second time.
            alarm(60);
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
            _exit(refused() ? 0 : 11);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot drop rights, 11: no group in pwctl's message";
        // Root opens it: no such line.
        const Outcome o = runPwctl({"--port", node, "info", "01"});
        EXPECT_EQ(o.err.find("belongs to group"), std::string::npos) << o.err;
    } else {
        EXPECT_TRUE(refused());
    }
    close(master);
}
