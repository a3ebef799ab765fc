// pwctl's command line and output forms, without a line.
#include <gtest/gtest.h>

#include "pwctl_commands.h"
#include "pwctl_options.h"
#include "pwctl_output.h"

using namespace pwctl;

namespace {

// Turns a brace list of C strings into the vector parseArguments takes. The list holds no program
// name: its first element is already an option or a command.
ParseOutcome parse(std::initializer_list<const char *> args) {
    return parseArguments(std::vector<std::string>(args.begin(), args.end()));
}

}  // namespace

// Global options (--port, --format) come before "read" and --rts and --timeout come after it, next
// to the command's own options, and the "--rts=manual" form is accepted. Addresses and masks read
// as hexadecimal, so "1A" gives 0x1A and "0x41" gives 0x41.
TEST(PwctlOptions, ReadsGlobalOptionsOnEitherSideOfTheCommand) {
    const ParseOutcome p = parse({"--port", "/dev/pts/7", "--format", "csv", "read", "1A", "--mask", "0x41", "--every",
                                  "1000", "--count", "3", "--rts=manual", "--timeout", "150"});
    ASSERT_TRUE(p.invocation) << p.error;
    const Invocation &i = *p.invocation;
    EXPECT_EQ(i.command, Command::Read);
    EXPECT_EQ(i.address, 0x1A);
    EXPECT_EQ(i.mask, 0x41);
    EXPECT_EQ(i.everyMs.value_or(0), 1000u);
    EXPECT_EQ(i.count.value_or(0), 3u);
    EXPECT_EQ(i.format, Format::Csv);
    // The word "manual" is stored as the number 2 in rts.
    EXPECT_EQ(i.rts, 2u);
    EXPECT_EQ(i.timeoutMs.value_or(0), 150u);
    ASSERT_EQ(i.ports.size(), 1u);
    EXPECT_EQ(i.ports[0].number, 1u);  // a path takes the lowest free port number
    EXPECT_EQ(i.ports[0].path, "/dev/pts/7");
}

// "COM1" holds port number 1, so the two paths get 2 and 3. --from and --to are hexadecimal: "10"
// is 0x10 and "fe" is 0xFE.
TEST(PwctlOptions, ScanTakesSeveralPortsAndPathsAvoidNamedNumbers) {
    const ParseOutcome p = parse({"scan", "--port", "COM1", "--port", "/dev/a", "--port", "/dev/b", "--fast",
                                  "--speeds", "9600,115200", "--from", "10", "--to", "fe"});
    ASSERT_TRUE(p.invocation) << p.error;
    const Invocation &i = *p.invocation;
    ASSERT_EQ(i.ports.size(), 3u);
    EXPECT_EQ(i.ports[1].number, 2u);
    EXPECT_EQ(i.ports[2].number, 3u);
    EXPECT_TRUE(i.fast);
    EXPECT_EQ(i.speeds, (std::vector<uint32_t>{9600, 115200}));
    EXPECT_EQ(i.from, 0x10);
    EXPECT_EQ(i.to, 0xFE);
}

TEST(PwctlOptions, CommandArguments) {
    // Spaces and colons between hex pairs are dropped, so "01 02:0304" gives the bytes 1, 2, 3, 4.
    // The --access value is decimal, since 1234 comes back as 1234.
    auto raw = parse({"raw", "01", "2c", "01 02:0304", "--reply", "12", "--access", "1234"});
    ASSERT_TRUE(raw.invocation) << raw.error;
    EXPECT_EQ(raw.invocation->rawCommand, 0x2C);
    EXPECT_EQ(raw.invocation->rawParameters, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(raw.invocation->replyLength, 12u);
    EXPECT_EQ(raw.invocation->accessPassword.value_or(0), 1234u);
    auto all = parse({"clock", "all", "--sync-minute"});
    ASSERT_TRUE(all.invocation) << all.error;
    EXPECT_TRUE(all.invocation->allAddresses);
    auto journal = parse({"journal", "02", "9"});
    ASSERT_TRUE(journal.invocation) << journal.error;
    EXPECT_EQ(journal.invocation->journal, 9);
    // A bare "--log" does not take "info" as its value, so "info" stays the command. The later
    // "--log=" form also sets the flag and supplies the path.
    auto log = parse({"--log", "info", "01", "--log=/tmp/x.log"});
    ASSERT_TRUE(log.invocation) << log.error;
    EXPECT_TRUE(log.invocation->log);
    EXPECT_EQ(log.invocation->logPath, "/tmp/x.log");
    // "--help" after a command still parses and keeps the command, so help for that one command
    // can be chosen.
    auto help = parse({"read", "--help"});
    ASSERT_TRUE(help.invocation);
    EXPECT_TRUE(help.invocation->help);
    EXPECT_EQ(help.invocation->command, Command::Read);
}

// Each list must give no invocation and a nonempty error. The cases cover: no command at all, an
// address past FF, --from above --to, a speed that is not a number, a missing, broadcast or extra
// address, a zero mask or count, a negative interval, and --fast outside scan. They also cover
// clock with no action or two actions, journal 300, and raw without --reply, with a command past a
// byte, with ten parameter bytes, an odd digit count or a reply of 252. Last come bad ports and
// values and unknown options or commands.
TEST(PwctlOptions, UsageErrors) {
    const std::vector<std::vector<const char *>> bad = {
        {},
        {"scan", "--to", "1FF"},
        {"scan", "--from", "20", "--to", "10"},
        {"scan", "--speeds", "9600,fast"},
        {"info"},
        {"info", "FF"},
        {"info", "01", "02"},
        {"read", "01", "--mask", "0"},
        {"read", "01", "--count", "0"},
        {"read", "01", "--every", "-5"},
        {"read", "01", "--fast"},
        {"--mask", "1", "read", "01"},  // a command's option before its command
        {"clock", "all"},
        {"clock", "01", "--set", "--sync-minute"},
        {"journal", "01"},
        {"journal", "01", "300"},
        {"raw", "01", "08"},
        {"raw", "01", "108", "--reply", "2"},
        {"raw", "01", "08", "0102030405060708090A", "--reply", "2"},
        {"raw", "01", "08", "012", "--reply", "2"},
        {"raw", "01", "08", "--reply", "252"},
        {"--port", "COM11", "info", "01"},
        {"--port", "ttyS0", "info", "01"},
        {"--port", "COM1", "--port", "COM2", "info", "01"},
        {"--format", "xml", "info", "01"},
        {"--rts", "auto", "info", "01"},
        {"--speed", "fast", "info", "01"},
        {"--verbose=1", "info", "01"},
        {"--bogus", "info", "01"},
        {"frobnicate"},
    };
    for (const auto &args : bad) {
        const ParseOutcome p = parseArguments(std::vector<std::string>(args.begin(), args.end()));
        std::string joined;
        // The joined arguments label each failure, so a message shows which list passed.
        for (const char *a : args) joined += std::string(a) + " ";
        EXPECT_FALSE(p.invocation) << joined;
        EXPECT_FALSE(p.error.empty()) << joined;
    }
}

TEST(PwctlOptions, HelpAndManPageComeFromOneTable) {
    const std::string general = helpText();
    const std::string man = manPage();
    // rfind with start 0 can only match at position 0, so this is a prefix test. The same test is
    // used for each command's usage line below.
    EXPECT_EQ(man.rfind(".TH PWCTL 1", 0), 0u);
    for (Command c : {Command::Scan, Command::Info, Command::Read, Command::Clock, Command::Journal, Command::Raw}) {
        const std::string name = commandName(c);
        EXPECT_NE(general.find("  " + name), std::string::npos) << name;
        EXPECT_NE(man.find(".B " + name), std::string::npos) << name;
        EXPECT_EQ(helpText(c).rfind(usageLine(c), 0), 0u) << name;
    }
    // Each option must appear in the general help or in the help of scan, read, clock or raw. The
    // man page must hold it with every hyphen escaped: "--fast" is searched as "\-\-fast".
    for (const char *option : {"--fast", "--every", "--sync-minute", "--access", "--format"}) {
        std::string everywhere = general;
        for (Command c : {Command::Scan, Command::Read, Command::Clock, Command::Raw}) everywhere += helpText(c);
        EXPECT_NE(everywhere.find(option), std::string::npos) << option;
        // roff writes the option's hyphens escaped.
        std::string escaped;
        for (const char *p = option; *p; ++p) escaped += *p == '-' ? std::string("\\-") : std::string(1, *p);
        EXPECT_NE(man.find(escaped), std::string::npos) << option;
    }
}

// A third member set to true marks a number, and a fourth member is its unit. JSON writes a number
// bare and escapes quotes and the tab. CSV quotes the field with a comma, doubles its quotes and
// leaves the tab as it is. Text joins fields with two spaces and appends the unit.
TEST(PwctlOutput, FormatsOneRecord) {
    const Record r{{"address", "01"}, {"name", "ИПЦ 5309-17, \"a\""}, {"I_A", "1.250", true, "A"}, {"t", "a\tb"}};
    RecordWriter json(stdout, Format::Json);
    EXPECT_EQ(json.format(r),
              "{\"address\":\"01\",\"name\":\"ИПЦ 5309-17, \\\"a\\\"\",\"I_A\":1.250,\"t\":\"a\\tb\"}\n");
    RecordWriter csv(stdout, Format::Csv);
    EXPECT_EQ(csv.format(r), "address,name,I_A,t\n01,\"ИПЦ 5309-17, \"\"a\"\"\",1.250,a\tb\n");
    EXPECT_EQ(csv.format(r), "01,\"ИПЦ 5309-17, \"\"a\"\"\",1.250,a\tb\n");  // the header once
    RecordWriter text(stdout, Format::Text);
    EXPECT_EQ(text.format(r), "address=01  name=ИПЦ 5309-17, \"a\"  I_A=1.250 A  t=a\tb\n");
    RecordWriter vertical(stdout, Format::Text, true);
    EXPECT_EQ(vertical.format({{"a", "1"}, {"f", "50.0", true, "Hz"}}), "a: 1\nf: 50.0 Hz\n");
    EXPECT_EQ(jsonString(std::string("\x01", 1)), "\"\\u0001\"");
    // An empty number is written as a string, so the line stays JSON.
    EXPECT_EQ(json.format({{"x", "", true}}), "{\"x\":\"\"}\n");
}

// The cases use start 0 and a 1 s period. The result is the first grid instant after now. For
// example, now = 4 s + 1 ns is already past the 3 s and 4 s slots, so the result is 5 s. A now of
// exactly 5 s gives 6 s, not 5 s.
TEST(PwctlPacing, ReadingsKeepToTheGridAndSkipWhatWasMissed) {
    // Times are counted in nanoseconds, so s is one second.
    constexpr int64_t s = 1'000'000'000;
    struct Case {
        int64_t previous, now, next;
    };
    // start 0, every 1 s
    const Case cases[] = {
        {0, 10, 1 * s},                       // on time
        {1 * s, 1 * s + 900'000'000, 2 * s},  // a slow exchange does not shift the grid
        {2 * s, 4 * s + 1, 5 * s},            // two readings missed: the next slot ahead, not a burst
        {5 * s, 5 * s, 6 * s},
    };
    for (const Case &c : cases) EXPECT_EQ(nextPacedInstant(0, 1 * s, c.previous, c.now), c.next) << c.previous;
    EXPECT_EQ(nextPacedInstant(0, 0, 3, 17), 17);  // --every 0: at once
}
