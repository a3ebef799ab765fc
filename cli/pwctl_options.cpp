/*
 * Turns the argument list into an Invocation and builds the help, usage and man-page texts from
 * two tables. optionTable describes the options: which commands accept each one and whether it
 * takes a value. kCommands describes the commands. Parser::run reads the arguments once: options
 * are looked up and applied, the first other word names the command, and the rest are kept as
 * positionals. Afterwards run checks the positionals and the cross-option rules and numbers path
 * ports into COM slots. The first recorded error is returned instead of an invocation. readFields
 * ties read output keys to display controls, units and mask bits.
 */
#include "pwctl_options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

namespace pwctl {
namespace {

// One option of the table: its name, the value it takes (empty: a
// switch), the commands it belongs to (None: global) and its help line.
struct OptionSpec {
    const char *name;
    const char *value;
    // An empty list makes the option global: belongs() accepts it with every command, and helpText
    // lists it among the global options.
    std::vector<Command> commands;
    const char *help;
};

// Built once, on first use; its order is the order of the help text and the man page. The
// "--log=FILE" entry only documents the inline form: names are cut at '=' before the lookup, so
// such an argument matches the plain "--log" entry.
const std::vector<OptionSpec> &optionTable() {
    static const std::vector<OptionSpec> table = {
        {"--port", "COMn|PATH", {}, "the line: COM1 to COM10 (default COM1) or a device path; scan takes several"},
        {"--speed", "BAUD", {}, "line speed of the device commands (default 9600)"},
        {"--timeout", "MS", {}, "read time-out constant of the canal (default: the library's)"},
        {"--rts",
         "none|driver|manual",
         {},
         "RTS handling: none (the converter switches), driver, manual (default none)"},
        {"--format", "text|csv|json", {}, "output: text (default), CSV with a header row, or one JSON object a line"},
        {"--log", "", {}, "write the exchange log (one hex line a frame), as the program does"},
        {"--log=FILE", "", {}, "the same, to FILE"},
        {"--verbose", "", {}, "say what is done on standard error"},
        {"--help", "", {}, "this text; after a command, the command's"},
        {"--from", "ADDR", {Command::Scan}, "first address (hex, default 00)"},
        {"--to", "ADDR", {Command::Scan}, "last address (hex, at most FE, default FE)"},
        {"--speeds", "LIST", {Command::Scan}, "speeds to probe, comma-separated (default all eight)"},
        {"--fast", "", {Command::Scan}, "fast search: wait for a silent address only as long as a reply takes"},
        {"--margin", "MS", {Command::Scan}, "fast search: the margin over the reply's time on the wire (default 40)"},
        {"--mask", "MASK", {Command::Read}, "data mask (hex, default C7: phases, energy, frequency)"},
        {"--every", "MS", {Command::Read}, "read again every MS on the wall clock (0: back to back) until stopped"},
        {"--count", "N", {Command::Read}, "stop after N readings"},
        {"--set", "", {Command::Clock}, "set the device clock from the computer's, on a second"},
        {"--sync-minute", "", {Command::Clock}, "minute synchronisation on the next minute (ADDR all: broadcast)"},
        {"--reply", "N", {Command::Raw}, "reply bytes to read (0: none)"},
        {"--access", "PASSWORD", {Command::Raw}, "send the access opening and PASSWORD first (a write)"},
    };
    return table;
}

struct CommandSpec {
    Command command;
    const char *name;
    const char *arguments;
    const char *summary;
};

// Each command's typed name, its argument synopsis for usage lines and its summary for help and
// the man page; findCommand matches by typed name, specOf by enum value.
const CommandSpec kCommands[] = {
    {Command::Scan, "scan", "[--from A] [--to B] [--speeds LIST] [--fast] [--margin MS]",
     "search the line: the speeds that answer, then every address of the range; one line or record a device "
     "(port, speed, address, name, type, serial, identity bytes)"},
    {Command::Info, "info", "ADDR", "identity, model name, software version, status and clock of one device"},
    {Command::Read, "read", "ADDR [--mask M] [--every MS] [--count N]",
     "measurements with the display's scalings; keys I_x A, U_x V, P_x W, Q_x WAr, cos_x, E_AP/E_AV Wh, "
     "E_RP/E_RO WArh, f Hz; a time column in ISO 8601"},
    {Command::Clock, "clock", "ADDR|all [--set | --sync-minute]",
     "the device clock and its difference to the computer's; set it, or synchronise the minute"},
    {Command::Journal, "journal", "ADDR N", "the decoded records of journal N (1, 4, 5, 9 to 15), one a line"},
    {Command::Raw, "raw", "ADDR CMD [HEXBYTES] --reply N [--access PASSWORD]",
     "one command (hex) with up to nine parameter bytes; the reply as hex"},
};

const CommandSpec *findCommand(const std::string &name) {
    for (const CommandSpec &c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// Both lookups return nullptr when nothing matches; specOf(Command::None) finds nothing, and that
// is what selects the general usage and help texts.
const CommandSpec *specOf(Command command) {
    for (const CommandSpec &c : kCommands)
        if (c.command == command) return &c;
    return nullptr;
}

// A command-specific option is accepted only once its command is known, so "pwctl --mask C7 read
// 01" fails as an unknown option while "pwctl read 01 --mask C7" works. Global options belong
// everywhere, including before the command.
bool belongs(const OptionSpec &o, Command command) {
    return o.commands.empty() || std::find(o.commands.begin(), o.commands.end(), command) != o.commands.end();
}

// Parses the whole text as an unsigned number in the given base; base 16 also takes a 0x or 0X
// prefix. Empty text, a bare "0x", a sign, a trailing character or a value above max all give
// nullopt. With max FE, "0xFE" gives 254 and "FF" gives nullopt.
std::optional<uint64_t> number(std::string_view text, int base, uint64_t max) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

// Two hex digits a byte, blanks and colons between bytes allowed.
std::optional<std::vector<uint8_t>> hexBytes(std::string_view text) {
    // "01:02 0A" becomes the digits "01020A" and the bytes 01 02 0A. Blanks are dropped even
    // inside a byte, so "0 1" reads as 01, and an odd digit count such as "1 02" fails.
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':') digits += c;
    if (digits.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const auto b = number(std::string_view(digits).substr(i, 2), 16, 0xFF);
        if (!b) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(*b));
    }
    return bytes;
}

// Holds the invocation under construction and its first error. option() and the helpers return
// false through fail, which keeps only the first message, so later checks cannot replace the
// reason the user sees. ports_ collects the --port choices until run() gives each a number.
class Parser {
public:
    explicit Parser(const std::vector<std::string> &args) : args_(args) {}
    ParseOutcome run();

private:
    bool fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return false;
    }
    bool option(const std::string &name, const std::string &value);
    bool positionals();
    bool address(const std::string &text, uint16_t &out, const char *what);
    bool decimal(const std::string &text, uint64_t max, uint64_t &out, const char *what);

    const std::vector<std::string> &args_;
    Invocation inv_;
    std::vector<std::string> positional_;
    std::vector<PortChoice> ports_;
    std::string error_;
    // Records that --set or --sync-minute has been seen, so whichever of the two comes second
    // fails.
    bool clockAction_ = false;
};

bool Parser::address(const std::string &text, uint16_t &out, const char *what) {
    // Addresses are hex 00 to FE; number's max does the range check.
    const auto v = number(text, 16, 0xFE);
    if (!v) return fail(std::string("bad ") + what + " '" + text + "' (hex, 00 to FE)");
    out = static_cast<uint16_t>(*v);
    return true;
}

bool Parser::decimal(const std::string &text, uint64_t max, uint64_t &out, const char *what) {
    const auto v = number(text, 10, max);
    if (!v) return fail(std::string("bad ") + what + " '" + text + "'");
    out = *v;
    return true;
}

// Applies one option whose name and value presence run() has already checked against the table;
// names this chain does not handle pass without effect. A bad value returns false, and run() then
// stops reading arguments.
bool Parser::option(const std::string &name, const std::string &value) {
    uint64_t n = 0;
    if (name == "--port") {
        PortChoice p;
        if (value.starts_with("COM") || value.starts_with("com")) {
            // Accepts "COM" or "com" followed by 1 to 10. When decimal itself fails, its own
            // message is the one kept, since fail ignores every later message.
            if (!decimal(value.substr(3), 10, n, "port") || n == 0) return fail("bad port '" + value + "'");
            p.number = static_cast<uint32_t>(n);
        } else if (!value.empty() && value[0] == '/') {
            p.number = 0;  // numbered once all ports are known
            p.path = value;
        } else {
            return fail("bad port '" + value + "' (COM1 to COM10 or a device path)");
        }
        ports_.push_back(p);
    } else if (name == "--speed") {
        // Speeds from 1 to 4,000,000 baud pass.
        if (!decimal(value, 4'000'000, n, "speed") || n == 0) return fail("bad speed '" + value + "'");
        inv_.speed = static_cast<uint32_t>(n);
    } else if (name == "--timeout") {
        if (!decimal(value, 600'000, n, "time-out")) return false;
        inv_.timeoutMs = static_cast<uint32_t>(n);
    } else if (name == "--rts") {
        // The RTS names map to the library's mode numbers: none 3, driver 1, manual 2.
        if (value == "none")
            inv_.rts = 3;
        else if (value == "driver")
            inv_.rts = 1;
        else if (value == "manual")
            inv_.rts = 2;
        else
            return fail("bad RTS mode '" + value + "' (none, driver or manual)");
    } else if (name == "--format") {
        if (value == "text")
            inv_.format = Format::Text;
        else if (value == "csv")
            inv_.format = Format::Csv;
        else if (value == "json")
            inv_.format = Format::Json;
        else
            return fail("bad format '" + value + "' (text, csv or json)");
    } else if (name == "--log") {
        inv_.log = true;
        // A plain --log leaves logPath empty, which Session::prepare turns into the program's
        // default log file.
        inv_.logPath = value;
    } else if (name == "--verbose") {
        inv_.verbose = true;
    } else if (name == "--help") {
        inv_.help = true;
    } else if (name == "--from") {
        return address(value, inv_.from, "address");
    } else if (name == "--to") {
        return address(value, inv_.to, "address");
    } else if (name == "--speeds") {
        inv_.speeds.clear();
        // Each --speeds replaces the previous list. Items split at commas: an empty item, as in
        // "9600,,19200", fails, a single trailing comma adds no item, and an empty value gives the
        // "empty speed list" error.
        std::stringstream list(value);
        std::string item;
        while (std::getline(list, item, ',')) {
            if (!decimal(item, 4'000'000, n, "speed") || n == 0) return fail("bad speed list '" + value + "'");
            inv_.speeds.push_back(static_cast<uint32_t>(n));
        }
        if (inv_.speeds.empty()) return fail("empty speed list");
    } else if (name == "--fast") {
        inv_.fast = true;
    } else if (name == "--margin") {
        if (!decimal(value, 10'000, n, "margin")) return false;
        inv_.marginMs = static_cast<uint32_t>(n);
    } else if (name == "--mask") {
        const auto v = number(value, 16, 0xFFFF);
        // Zero is refused, so the mask always has at least one bit set.
        if (!v || *v == 0) return fail("bad mask '" + value + "' (hex, 1 to FFFF)");
        inv_.mask = static_cast<uint16_t>(*v);
    } else if (name == "--every") {
        // From 0 up to 86,400,000 ms, one day; 0 passes here and makes the read run back to back.
        if (!decimal(value, 86'400'000, n, "interval")) return false;
        inv_.everyMs = static_cast<uint32_t>(n);
    } else if (name == "--count") {
        if (!decimal(value, 1'000'000'000, n, "count") || n == 0) return fail("bad count '" + value + "'");
        inv_.count = static_cast<uint32_t>(n);
    } else if (name == "--set") {
        if (clockAction_) return fail("--set and --sync-minute exclude each other");
        inv_.setClock = clockAction_ = true;
    } else if (name == "--sync-minute") {
        if (clockAction_) return fail("--set and --sync-minute exclude each other");
        inv_.syncMinute = clockAction_ = true;
    } else if (name == "--reply") {
        // The reply length runs from 0 to 251 bytes; 0 makes raw pass no reply buffer.
        if (!decimal(value, 251, n, "reply length")) return false;
        inv_.replyLength = static_cast<uint32_t>(n);
    } else if (name == "--access") {
        if (!decimal(value, 0xFFFFFFFFu, n, "password")) return false;
        inv_.accessPassword = static_cast<uint32_t>(n);
    }
    return true;
}

bool Parser::positionals() {
    const size_t n = positional_.size();
    // Too few positionals give "missing arguments"; too many name the first surplus one,
    // positional_[most].
    auto count = [&](size_t least, size_t most) {
        if (n < least) return fail("missing arguments");
        if (n > most) return fail("unexpected argument '" + positional_[most] + "'");
        return true;
    };
    switch (inv_.command) {
        case Command::Scan:
            if (!count(0, 0)) return false;
            if (inv_.from > inv_.to) return fail("--from is above --to");
            return true;
        case Command::Info:
        case Command::Read:
            return count(1, 1) && address(positional_[0], inv_.address, "address");
        case Command::Clock:
            if (!count(1, 1)) return false;
            // Since positionals() runs after every argument has been read, --sync-minute may come
            // before or after "all".
            if (positional_[0] == "all") {
                if (!inv_.syncMinute) return fail("'all' takes --sync-minute only");
                inv_.allAddresses = true;
                return true;
            }
            return address(positional_[0], inv_.address, "address");
        case Command::Journal: {
            if (!count(2, 2) || !address(positional_[0], inv_.address, "address")) return false;
            uint64_t j = 0;
            // Any journal from 0 to 255 passes here; the journal command checks which ones the
            // decoder reads and reports the rest as a usage error.
            if (!decimal(positional_[1], 255, j, "journal")) return false;
            inv_.journal = static_cast<uint8_t>(j);
            return true;
        }
        case Command::Raw: {
            if (!count(2, 3) || !address(positional_[0], inv_.address, "address")) return false;
            const auto cmd = number(positional_[1], 16, 0xFF);
            if (!cmd) return fail("bad command '" + positional_[1] + "' (hex, 00 to FF)");
            inv_.rawCommand = static_cast<uint8_t>(*cmd);
            if (n == 3) {
                const auto bytes = hexBytes(positional_[2]);
                // hexBytes checks the digits, and more than nine resulting bytes is rejected here.
                if (!bytes || bytes->size() > 9)
                    return fail("bad parameter bytes '" + positional_[2] + "' (hex, up to 9)");
                inv_.rawParameters = *bytes;
            }
            return true;
        }
        case Command::None:
            return true;
    }
    return true;
}

// The loop reads options, the command and positionals in one pass and stops at the first error.
// The checks after it run only while no error has been recorded, so each failure reports one
// reason.
ParseOutcome Parser::run() {
    ParseOutcome out;
    bool replyGiven = false;
    for (size_t i = 0; i < args_.size(); ++i) {
        const std::string &arg = args_[i];
        // Only arguments longer than two characters that start with "--" are options; "--" alone
        // and single-dash words fall through as the command name or a positional.
        if (arg.size() > 2 && arg.starts_with("--")) {
            std::string name = arg, value;
            bool inlineValue = false;
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
            const OptionSpec *spec = nullptr;
            for (const OptionSpec &o : optionTable())
                if (name == o.name) spec = &o;
            if (!spec || !belongs(*spec, inv_.command)) {
                fail("unknown option '" + name + "'");
                break;
            }
            // A non-empty value field means the option takes a value, either inline after '=' or
            // as the next argument. An inline value on a switch is refused, except for --log,
            // whose '=' form names the file.
            if (*spec->value) {
                if (!inlineValue) {
                    if (i + 1 >= args_.size()) {
                        fail(name + " needs a value");
                        break;
                    }
                    value = args_[++i];
                }
            } else if (inlineValue && name != "--log") {  // --log=FILE
                fail(name + " takes no value");
                break;
            }
            // --reply 0 is a valid choice, so whether the option was given is tracked apart from
            // its value.
            if (name == "--reply") replyGiven = true;
            if (!option(name, value)) break;
            continue;
        }
        if (inv_.command == Command::None) {
            const CommandSpec *c = findCommand(arg);
            if (!c) {
                fail("unknown command '" + arg + "'");
                break;
            }
            inv_.command = c->command;
            continue;
        }
        positional_.push_back(arg);
    }
    out.command = inv_.command;
    // With --help and no earlier error, the invocation returns before any other check, so "pwctl
    // read --help" works without an address.
    if (error_.empty() && inv_.help) {
        out.invocation = inv_;
        return out;
    }
    if (error_.empty() && inv_.command == Command::None) fail("no command");
    if (error_.empty()) positionals();
    if (error_.empty() && inv_.command == Command::Raw && !replyGiven) fail("raw needs --reply N");
    if (error_.empty() && (inv_.setClock || inv_.syncMinute) && inv_.command != Command::Clock)
        fail("--set and --sync-minute belong to clock");
    if (error_.empty() && ports_.size() > 1 && inv_.command != Command::Scan) fail("only scan takes several ports");
    if (error_.empty() && !ports_.empty()) {
        // Paths take the lowest port numbers that no COMn option names.
        std::vector<bool> taken(11, false);
        for (const PortChoice &p : ports_)
            if (p.path.empty()) {
                // A repeated COMn is reported as named twice; the loop goes on, but fail keeps
                // that first message.
                if (taken[p.number]) fail("port COM" + std::to_string(p.number) + " named twice");
                taken[p.number] = true;
            }
        for (PortChoice &p : ports_) {
            if (!p.path.empty()) {
                uint32_t n = 1;
                while (n <= 10 && taken[n]) ++n;
                if (n > 10) {
                    fail("too many ports");
                    break;
                }
                taken[n] = true;
                p.number = n;
            }
        }
        inv_.ports = ports_;
    }
    if (!error_.empty()) {
        out.error = error_;
        return out;
    }
    out.invocation = inv_;
    return out;
}

std::string optionLine(const OptionSpec &o) {
    // The name and value are padded to 30 columns, so "  --speed BAUD", 14 characters, gets 16
    // blanks; longer heads get two blanks before the help.
    std::string head = std::string("  ") + o.name + (*o.value ? std::string(" ") + o.value : std::string());
    if (head.size() < 30)
        head.resize(30, ' ');
    else
        head += "  ";
    return head + o.help + "\n";
}

}  // namespace

ParseOutcome parseArguments(const std::vector<std::string> &args) { return Parser(args).run(); }

const char *commandName(Command command) {
    const CommandSpec *c = specOf(command);
    return c ? c->name : "";
}

// A known command gives its own synopsis; Command::None gives the general one listing the global
// options.
std::string usageLine(Command command) {
    if (const CommandSpec *c = specOf(command))
        return std::string("usage: pwctl [OPTIONS] ") + c->name + " " + c->arguments + "\n";
    return "usage: pwctl [--port COMn|PATH] [--speed BAUD] [--timeout MS] [--rts none|driver|manual] "
           "[--format text|csv|json] [--log[=FILE]] [--verbose] COMMAND [ARGS]\n";
}

// For a command, the text lists only that command's own options. Without one, it lists every
// command with its arguments and summary, then the global options and the exit statuses.
std::string helpText(Command command) {
    std::string text = usageLine(command);
    if (const CommandSpec *c = specOf(command)) {
        text += std::string("\n") + c->summary + ".\n\nOptions of " + c->name + ":\n";
        for (const OptionSpec &o : optionTable())
            if (!o.commands.empty() && belongs(o, command)) text += optionLine(o);
        text += "\nThe global options (pwctl --help) go before or after the command.\n";
        return text;
    }
    text +=
        "\nA command-line tool over the device link library: scan a line, read measurements, set\n"
        "clocks, dump journals, send raw commands. Addresses are hex, 00 to FE.\n\nCommands:\n";
    for (const CommandSpec &c : kCommands) {
        std::string head = std::string("  ") + c.name;
        // Names are padded to 12 columns, and each summary goes on its own line, indented 14
        // blanks.
        head.resize(12, ' ');
        text += head + c.arguments + "\n              " + c.summary + ".\n";
    }
    text += "\nGlobal options:\n";
    for (const OptionSpec &o : optionTable())
        if (o.commands.empty()) text += optionLine(o);
    text +=
        "\nExit status: 0 success; 1 the device or the line failed (the library's error text on\n"
        "standard error); 2 a usage error.\n";
    return text;
}

namespace {

// Roff needs its backslashes and leading dots and hyphens escaped.
std::string roff(const std::string &text) {
    // A backslash becomes \e and every hyphen becomes \-. A leading dot or quote gets \& in front
    // so that roff does not read the line as a request.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

}  // namespace

std::string manPage() {
    std::string m =
        ".TH PWCTL 1 \"\" \"Phasewarden\" \"User Commands\"\n.SH NAME\npwctl \\- command-line tool over the "
        "device link library\n.SH SYNOPSIS\n.B pwctl\n" +
        roff(usageLine().substr(std::strlen("usage: pwctl "))) + ".SH DESCRIPTION\n" +
        "Scans a line, reads measurements, shows and sets device clocks, dumps journals and sends raw "
        "commands, with text, CSV or JSON output. Addresses are hex, 00 to FE.\n.SH COMMANDS\n";
    for (const CommandSpec &c : kCommands) {
        m += ".TP\n.B " + std::string(c.name) + " " + roff(c.arguments) + "\n" + roff(c.summary) + ".\n";
        for (const OptionSpec &o : optionTable())
            if (!o.commands.empty() && belongs(o, c.command))
                m += ".RS\n.TP\n.B " + roff(o.name) + (*o.value ? " " + roff(o.value) : std::string()) + "\n" +
                     roff(o.help) + ".\n.RE\n";
    }
    m += ".SH OPTIONS\n";
    for (const OptionSpec &o : optionTable())
        if (o.commands.empty())
            m += ".TP\n.B " + roff(o.name) + (*o.value ? " " + roff(o.value) : std::string()) + "\n" + roff(o.help) +
                 ".\n";
    m += ".SH EXIT STATUS\n0 success; 1 the device or the line failed (the library's error text on standard "
         "error); 2 a usage error.\n";
    return m;
}

// Each entry gives the output key, the display control its text comes from, its unit, and the mask
// bits that must all be set for it to appear. The default mask C7 holds 01, 02, 04, 40 and 80, so
// all twenty fields appear; mask 41 gives nine.
const std::vector<ReadField> &readFields() {
    static const std::vector<ReadField> fields = {
        {"I_A", "TokALabelV", "A", 0x0001},      {"U_A", "NaprALabelV", "V", 0x0001},
        {"P_A", "PeveraALabelV", "W", 0x0001},   {"Q_A", "PeverrALabelV", "WAr", 0x0001},
        {"cos_A", "CosFMALabelV", "", 0x0001},   {"I_B", "TokBLabelV", "A", 0x0002},
        {"U_B", "NaprBLabelV", "V", 0x0002},     {"P_B", "PeveraBLabelV", "W", 0x0002},
        {"Q_B", "PeverrBLabelV", "WAr", 0x0002}, {"cos_B", "CosFMBLabelV", "", 0x0002},
        {"I_C", "TokCLabelV", "A", 0x0004},      {"U_C", "NaprCLabelV", "V", 0x0004},
        {"P_C", "PeveraCLabelV", "W", 0x0004},   {"Q_C", "PeverrCLabelV", "WAr", 0x0004},
        {"cos_C", "CosFMCLabelV", "", 0x0004},   {"E_AP", "EAPLabelV", "Wh", 0x0040},
        {"E_AV", "EAVLabelV", "Wh", 0x0040},     {"E_RP", "ERPLabelV", "WArh", 0x0040},
        {"E_RO", "EROLabelV", "WArh", 0x0040},   {"f", "FreqLabelV", "Hz", 0x0080},
    };
    return fields;
}

}  // namespace pwctl
