// pwctl's command line: the global options, the commands and their
// options, parsed into one plain record; the help texts and the man page
// are made from the same table, so they never disagree. No device work
// here: a bad number, an address above FE or an unknown option is a usage
// error before anything is opened.
//
// Any thread (pure functions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pwctl {

enum class Format { Text, Csv, Json };
enum class Command { None, Scan, Info, Read, Clock, Journal, Raw };

// A port as the user named it: "COMn", or a device path that gets a port
// number of its own (mapped with comSetPortPath).
struct PortChoice {
    uint32_t number = 1;
    std::string path;  // empty: the port table's path of COMn
};

struct Invocation {
    // Global options.
    std::vector<PortChoice> ports{PortChoice{}};  // scan takes several; the others the first
    uint32_t speed = 9600;
    std::optional<uint32_t> timeoutMs;  // the canal's read time-out constant
    uint32_t rts = 3;                   // RTS_NONE
    Format format = Format::Text;
    bool log = false;     // --log: the exchange log
    std::string logPath;  // --log=FILE; empty: the program's log file
    bool verbose = false;

    Command command = Command::None;
    bool help = false;  // --help: the general help, or the command's

    // scan
    uint16_t from = 0x00, to = 0xFE;
    std::vector<uint32_t> speeds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    bool fast = false;
    uint32_t marginMs = 40;

    // info, read, clock, journal, raw
    uint16_t address = 0;
    bool allAddresses = false;  // clock all

    // read
    uint16_t mask = 0x00C7;  // the three phases, the energy, the frequency
    std::optional<uint32_t> everyMs;
    std::optional<uint32_t> count;

    // clock
    bool setClock = false;
    bool syncMinute = false;

    // journal
    uint8_t journal = 0;

    // raw
    uint8_t rawCommand = 0;
    std::vector<uint8_t> rawParameters;  // at most 9
    uint32_t replyLength = 0;
    std::optional<uint32_t> accessPassword;
};

struct ParseOutcome {
    std::optional<Invocation> invocation;
    std::string error;                // a usage error: what was wrong
    Command command = Command::None;  // the command named, for its usage line
};

ParseOutcome parseArguments(const std::vector<std::string> &args);

// "usage: pwctl [OPTIONS] COMMAND ..." (the command's own line when one is named).
std::string usageLine(Command command = Command::None);
// The text of --help, and of COMMAND --help.
std::string helpText(Command command = Command::None);
// The man page pwctl.1, in roff, from the same texts.
std::string manPage();

const char *commandName(Command command);

// Fields of a read, in column order, with the mask bits each needs.
struct ReadField {
    const char *key;      // column name
    const char *control;  // the display's name for the value
    const char *unit;
    uint16_t maskBits;
};
const std::vector<ReadField> &readFields();

}  // namespace pwctl
