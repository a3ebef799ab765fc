/*
 * Parses a line profile written as one entry per line, where # starts a comment and blank lines
 * are skipped. A line starting with fault or reply becomes a FaultSpec or a ReplyFilter. Any other
 * line is a device line: a kind from the kind table, a hexadecimal address, a decimal baud, then
 * key=value words checked against that kind's key table and its upper bounds. Parsing stops at the
 * first bad line and reports its 1-based number with the reason. loadProfile feeds a file's text
 * to the same parser, and demoProfile parses the built-in text below.
 */
#include "devsim/profile.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <span>
#include <sstream>

namespace devsim {

namespace {

// This text has to parse cleanly, because demoProfile dereferences the result without checking it.
constexpr std::string_view kDemoProfile = R"(# The demo line
transducer 01 9600 model=0x17 version=3 revision=1 soft=10 serial=1701 curve=1
transducer 02 9600 model=0x18 version=3 revision=1 soft=10 serial=1801 curve=1 clock=+83.4
# A "-17" of the older software, with two analog inputs.
transducer 03 9600 model=0x17 soft=8 analog=1 curve=1 serial=1703
# One module of each type: the converter answers at 00 and the clock
# calibration module at 80, as they always do. The converter does not
# front this line: behind it, a speed test or a canal test would leave the
# devices at a speed the computer can no longer reach ("front=1" in a
# profile of its own shows that).
vx7304 00 9600 hard=1 soft=3 serial=250
vx7301 10 9600 hard=1 soft=5 serial=7301
vx7302 11 9600 hard=1 soft=245 serial=7302
vx7307 12 9600 hard=1 soft=4 serial=7307
vx7310 13 9600 hard=1 soft=5 serial=7310
vx7311 14 9600 hard=1 soft=2 serial=7311
vx7318 15 9600 hard=1 soft=3 serial=7318
vx7320 16 9600 hard=1 soft=2 serial=7320
vx7354 17 9600 hard=1 soft=1 serial=7354
vx7355 18 9600 hard=1 soft=1 serial=7355
# A slow answerer (30 ms before its reply), for the margins of the fast search.
vx7301 19 9600 hard=1 soft=5 serial=7319 latency=30
vx7351 80 9600 hard=1 soft=1 serial=7351
)";

// A 0x or 0X prefix forces base 16 whatever base is passed. The rest must be digits to its end, so
// "12a", "0x" or a value past uint32_t gives nothing.
std::optional<uint32_t> parseNumber(std::string_view text, int base) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (true) {
        // Words are split at runs of spaces, tabs or carriage returns, so a CRLF file leaves no
        // stray \r in its last word. A line of only blanks yields no words.
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) return words;
        // When find_first_of returns npos, the word runs to the end of the line.
        const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

// The key=value words a device kind understands, each with its largest value.
template <class Config>
struct Key {
    std::string_view name;
    uint32_t max;
    // max is inclusive; set narrows the checked value into the config field, or turns it into a
    // flag.
    void (*set)(Config &, uint32_t);
};

// The bounds fit the field widths: 4-bit fields take up to 0xF, analog takes 0 to 7, flags take 0
// or 1, and serial takes 16 bits.
const Key<TransducerConfig> kTransducerKeys[] = {
    {"model", 0xFF, [](TransducerConfig &c, uint32_t v) { c.model = static_cast<uint8_t>(v); }},
    {"version", 0xF, [](TransducerConfig &c, uint32_t v) { c.version = static_cast<uint8_t>(v); }},
    {"revision", 0xF, [](TransducerConfig &c, uint32_t v) { c.revision = static_cast<uint8_t>(v); }},
    {"modification", 0xF, [](TransducerConfig &c, uint32_t v) { c.modification = static_cast<uint8_t>(v); }},
    {"soft", 0xFF, [](TransducerConfig &c, uint32_t v) { c.soft = static_cast<uint8_t>(v); }},
    {"serial", 0xFFFF, [](TransducerConfig &c, uint32_t v) { c.serial = static_cast<uint16_t>(v); }},
    {"curve", 1, [](TransducerConfig &c, uint32_t v) { c.curve = v != 0; }},
    {"analog", 7, [](TransducerConfig &c, uint32_t v) { c.analog = static_cast<uint8_t>(v); }},
    {"rtcerror", 100000, [](TransducerConfig &c, uint32_t v) { c.rtcErrorPpm = v; }},
    {"coefficients", 1, [](TransducerConfig &c, uint32_t v) { c.trueCoefficients = v != 0; }},
    {"source", 1, [](TransducerConfig &c, uint32_t v) { c.onSource = v != 0; }},
};

// Starts from a default Config and applies the words in order, so a key given again later wins. A
// word without '=', an unlisted name, or a value that is not a number or is above the key's max
// fails the whole line and sets error.
template <class Config, size_t N>
std::optional<DeviceSettings> applyKeys(const Key<Config> (&keys)[N], std::span<const std::string_view> words,
                                        std::string &error) {
    Config config;
    for (std::string_view word : words) {
        const size_t eq = word.find('=');
        const std::string_view name = word.substr(0, eq);
        const Key<Config> *key = nullptr;
        // The scan has no early exit, but the names in each table are distinct, so at most one
        // entry matches.
        for (const auto &candidate : keys)
            if (candidate.name == name) key = &candidate;
        // Without '=' the name is the whole word. An unknown name is reported before any value is
        // checked.
        if (eq == std::string_view::npos || !key) {
            error = "unknown setting '" + std::string(word) + "'";
            return std::nullopt;
        }
        // "model=" leaves an empty value, which parseNumber rejects.
        const auto value = parseNumber(word.substr(eq + 1), 10);
        if (!value || *value > key->max) {
            error = "bad value in '" + std::string(word) + "'";
            return std::nullopt;
        }
        key->set(config, *value);
    }
    // The Config converts into the DeviceSettings variant.
    return config;
}

const Key<ModuleConfig> kModuleKeys[] = {
    {"hard", 0xFF, [](ModuleConfig &c, uint32_t v) { c.hardware = static_cast<uint8_t>(v); }},
    {"noblink", 1, [](ModuleConfig &c, uint32_t v) { c.ignoreBlink = v != 0; }},
    {"fallskew", 0xFFFF, [](ModuleConfig &c, uint32_t v) { c.fallSkew = static_cast<uint16_t>(v); }},
    {"soft", 0xFF, [](ModuleConfig &c, uint32_t v) { c.program = static_cast<uint8_t>(v); }},
    {"serial", 0xFFFF, [](ModuleConfig &c, uint32_t v) { c.serial = static_cast<uint16_t>(v); }},
    {"sensors", 10, [](ModuleConfig &c, uint32_t v) { c.sensors = static_cast<uint8_t>(v); }},
    {"live", 1, [](ModuleConfig &c, uint32_t v) { c.live = v != 0; }},
    {"front", 1, [](ModuleConfig &c, uint32_t v) { c.front = v != 0; }},
};

template <uint16_t Type>
std::optional<DeviceSettings> parseModule(std::span<const std::string_view> words, std::string &error) {
    // The type comes from the kind table's template argument, not from a key, so a type= word is
    // refused as unknown.
    auto settings = applyKeys(kModuleKeys, words, error);
    if (settings) std::get<ModuleConfig>(*settings).type = Type;
    return settings;
}

// clock=±seconds: a signed decimal number of seconds, within a day.
std::optional<double> parseClockOffset(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 86400) return std::nullopt;
    return negative ? -value : value;
}

// CODE[,CODE...]: journal codes 1 to 255.
bool parseCodeList(std::string_view text, std::vector<uint8_t> &out) {
    // Takes comma-separated decimal codes, each 1 to 255, appended in order; duplicates are kept.
    // An empty item, as in "3,,4" or a trailing comma, fails the list.
    while (true) {
        const size_t comma = text.find(',');
        const auto code = parseNumber(text.substr(0, comma), 10);
        if (!code || *code == 0 || *code > 0xFF) return false;
        out.push_back(static_cast<uint8_t>(*code));
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// deadflash= and clock= are handled here because their values are not single numbers; every other
// word goes on to the transducer key table. Repeated deadflash words add to one list, while a
// repeated clock word replaces the earlier one.
std::optional<DeviceSettings> parseTransducer(std::span<const std::string_view> words, std::string &error) {
    std::vector<std::string_view> keys;
    std::optional<double> clock;
    std::vector<uint8_t> deadFlash;
    for (std::string_view word : words) {
        if (word.starts_with("deadflash=")) {
            if (!parseCodeList(word.substr(10), deadFlash)) {
                error = "bad value in '" + std::string(word) + "'";
                return std::nullopt;
            }
            continue;
        }
        if (!word.starts_with("clock=")) {
            keys.push_back(word);
            continue;
        }
        clock = parseClockOffset(word.substr(6));
        if (!clock) {
            error = "bad value in '" + std::string(word) + "'";
            return std::nullopt;
        }
    }
    auto settings = applyKeys(kTransducerKeys, std::span<const std::string_view>(keys), error);
    // clockOffset keeps the config's default when no clock word is given.
    if (settings && clock) std::get<TransducerConfig>(*settings).clockOffset = *clock;
    if (settings) std::get<TransducerConfig>(*settings).deadFlash = std::move(deadFlash);
    return settings;
}

// The device kinds a profile line may start with.
struct Kind {
    std::string_view name;
    std::optional<DeviceSettings> (*parse)(std::span<const std::string_view> words, std::string &error);
};

// The first word must match a name exactly; each module kind fixes its type code by template
// argument.
const Kind kKinds[] = {
    {"transducer", parseTransducer}, {"vx7301", parseModule<0x7301>}, {"vx7302", parseModule<0x7302>},
    {"vx7303", parseModule<0x7303>}, {"vx7306", parseModule<0x7306>}, {"vx7304", parseModule<0x7304>},
    {"vx7307", parseModule<0x7307>}, {"vx7310", parseModule<0x7310>}, {"vx7311", parseModule<0x7311>},
    {"vx7318", parseModule<0x7318>}, {"vx7320", parseModule<0x7320>}, {"vx7351", parseModule<0x7351>},
    {"vx7354", parseModule<0x7354>}, {"vx7355", parseModule<0x7355>},
};

constexpr uint32_t kLongestLatencyMs = 60'000;

// words is never empty here, because parseProfile skips lines with no words before calling.
std::optional<DeviceConfig> parseDeviceLine(std::span<const std::string_view> words, std::string &error) {
    const Kind *kind = nullptr;
    for (const auto &candidate : kKinds)
        if (candidate.name == words[0]) kind = &candidate;
    // The kind is checked before the word count, so an unknown first word is named even on a short
    // line.
    if (!kind) {
        error = "unknown device kind '" + std::string(words[0]) + "'";
        return std::nullopt;
    }
    if (words.size() < 3) {
        error = "expected: kind address baud [key=value...]";
        return std::nullopt;
    }
    // The address is hexadecimal (a 0x prefix also works) and FF is refused, leaving 00 to FE.
    const auto address = parseNumber(words[1], 16);
    if (!address || *address > 0xFE) {
        error = "bad address '" + std::string(words[1]) + "' (00 to FE, hexadecimal)";
        return std::nullopt;
    }
    const auto baud = parseNumber(words[2], 10);
    // The baud must be a nonzero decimal number; it is not checked against the speed-code table.
    if (!baud || *baud == 0) {
        error = "bad speed '" + std::string(words[2]) + "'";
        return std::nullopt;
    }
    // latency=MS belongs to every kind; the rest are the kind's own.
    std::vector<std::string_view> own;
    uint32_t latency = kDefaultLatencyMs;
    // latency= is taken out before the kind parses, so no kind table lists it. Values 0 to 60000
    // ms are accepted, and a repeat overrides the earlier value.
    for (std::string_view word : words.subspan(3)) {
        if (!word.starts_with("latency=")) {
            own.push_back(word);
            continue;
        }
        const auto value = parseNumber(word.substr(8), 10);
        if (!value || *value > kLongestLatencyMs) {
            error = "bad value in '" + std::string(word) + "'";
            return std::nullopt;
        }
        latency = *value;
    }
    auto settings = kind->parse(std::span<const std::string_view>(own), error);
    if (!settings) return std::nullopt;
    return DeviceConfig{static_cast<uint8_t>(*address), *baud, std::move(*settings), latency};
}

// A key=value word of a fault or reply line, split.
struct Setting {
    std::string_view word;
    std::string_view name;
    std::string_view value;
};

// A word without '=' keeps itself as its name with an empty value, which any later number check
// rejects.
Setting splitSetting(std::string_view word) {
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos) return {word, word, {}};
    return {word, word.substr(0, eq), word.substr(eq + 1)};
}

constexpr uint32_t kMostReplies = 1'000'000;
constexpr uint32_t kLongestDelayMs = 60'000;
constexpr uint32_t kLastDataByte = 250;

// The bounds are inclusive. On failure it sets error, which callers use to tell a bad value from
// an unknown name.
bool numberIn(const Setting &setting, uint32_t min, uint32_t max, uint32_t &out, std::string &error) {
    const auto value = parseNumber(setting.value, 10);
    if (!value || *value < min || *value > max) {
        error = "bad value in '" + std::string(setting.word) + "'";
        return false;
    }
    out = *value;
    return true;
}

std::optional<Fault> namedFault(std::string_view name, std::string &error) {
    auto kind = faultNamed(name);
    if (!kind) error = "unknown fault '" + std::string(name) + "'";
    return kind;
}

//   fault KIND [count=N] [skip=K] [delay=MS] [command=C]
std::optional<FaultSpec> parseFaultLine(std::span<const std::string_view> words, std::string &error) {
    if (words.empty()) {
        error = "expected: fault KIND [count=N] [skip=K] [delay=MS]";
        return std::nullopt;
    }
    const auto kind = namedFault(words[0], error);
    if (!kind) return std::nullopt;
    FaultSpec fault{*kind};
    for (std::string_view word : words.subspan(1)) {
        const Setting setting = splitSetting(word);
        uint32_t n = 0;
        // Settings may repeat, with the last one winning. command= counts only for the LostRequest
        // kind and otherwise falls through as an unknown setting. count must be at least 1, while
        // skip and delay may be 0.
        if (setting.name == "count" && numberIn(setting, 1, kMostReplies, n, error))
            fault.count = static_cast<int>(n);
        else if (setting.name == "skip" && numberIn(setting, 0, kMostReplies, n, error))
            fault.skip = static_cast<int>(n);
        else if (setting.name == "delay" && numberIn(setting, 0, kLongestDelayMs, n, error))
            fault.delayMs = static_cast<int>(n);
        else if (setting.name == "command" && *kind == Fault::LostRequest && numberIn(setting, 1, 255, n, error))
            fault.command = static_cast<uint8_t>(n);
        else {
            // The last branch catches both an unknown name and a known name whose value failed
            // numberIn. error is still empty only in the first case, so numberIn's more specific
            // message is kept.
            if (error.empty()) error = "unknown setting '" + std::string(word) + "'";
            return std::nullopt;
        }
    }
    return fault;
}

//   reply COMMAND [record=K] [fault=KIND] [delay=MS] [byte=I xor=V | byte=I set=V]
std::optional<ReplyFilter> parseReplyLine(std::span<const std::string_view> words, std::string &error) {
    // The command must be a number from 0 to 255; an empty word list gets the same message.
    const auto command = words.empty() ? std::nullopt : parseNumber(words[0], 10);
    if (!command || *command > 0xFF) {
        error = "expected: reply COMMAND (0 to 255) [record=K] [fault=KIND] [delay=MS] [byte=I xor=V|set=V]";
        return std::nullopt;
    }
    ReplyFilter filter;
    filter.command = static_cast<uint8_t>(*command);
    bool haveByte = false;
    for (std::string_view word : words.subspan(1)) {
        const Setting setting = splitSetting(word);
        uint32_t n = 0;
        if (setting.name == "fault") {
            // fault=KIND is taken first because its value is a name, not a number; an unknown name
            // ends the line.
            filter.fault = namedFault(setting.value, error);
            if (!filter.fault) return std::nullopt;
            continue;
        }
        const bool change = setting.name == "xor" || setting.name == "set";
        // A second xor= or set= is refused, even one with the same name as the first.
        if (change && filter.change != ByteChange::None) {
            error = "one byte change per reply line";
            return std::nullopt;
        }
        if (setting.name == "record" && numberIn(setting, 0, kMostReplies, n, error))
            filter.record = static_cast<int>(n);
        else if (setting.name == "delay" && numberIn(setting, 0, kLongestDelayMs, n, error))
            filter.delayMs = static_cast<int>(n);
        else if (setting.name == "byte" && numberIn(setting, 0, kLastDataByte, n, error)) {
            // Byte indexes run from 0 to 250.
            filter.byte = n;
            haveByte = true;
        } else if (change && numberIn(setting, 0, 0xFF, n, error)) {
            filter.change = setting.name == "xor" ? ByteChange::Xor : ByteChange::Set;
            filter.value = static_cast<uint8_t>(n);
        } else {
            if (error.empty()) error = "unknown setting '" + std::string(word) + "'";
            return std::nullopt;
        }
    }
    // byte= and a change must come together. "reply 5 byte=3" fails here, while "reply 5 byte=3
    // xor=1" passes.
    if (haveByte != (filter.change != ByteChange::None)) {
        error = "byte=I goes with xor=V or set=V";
        return std::nullopt;
    }
    // After the check above, haveByte stands for a full byte change, so the line must set a fault,
    // a change, or both.
    if (!filter.fault && !haveByte) {
        error = "a reply line needs fault=KIND or a byte change";
        return std::nullopt;
    }
    return filter;
}

}  // namespace

// Lines are split on '\n' only, and the last line needs no newline. lineNumber counts every line,
// comments and blanks included.
std::optional<LineProfile> parseProfile(std::string_view text, std::string *error) {
    LineProfile profile;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // min keeps the removal in range when the last line has no newline.
        text.remove_prefix(std::min(end + 1, text.size()));

        // Everything from the first # is dropped, so # cannot appear inside a value.
        line = line.substr(0, line.find('#'));
        const auto words = splitWords(line);
        if (words.empty()) continue;
        std::string why;
        bool ok = false;
        // fault and reply are reserved first words; any other first word is looked up as a device
        // kind.
        if (words[0] == "fault") {
            auto fault = parseFaultLine(std::span(words).subspan(1), why);
            if ((ok = fault.has_value())) profile.faults.push_back(*fault);
        } else if (words[0] == "reply") {
            auto filter = parseReplyLine(std::span(words).subspan(1), why);
            if ((ok = filter.has_value())) profile.filters.push_back(*filter);
        } else {
            auto device = parseDeviceLine(words, why);
            if ((ok = device.has_value())) profile.devices.push_back(std::move(*device));
        }
        if (!ok) {
            // Only the first error is reported, and the entries parsed so far are discarded; error
            // may be null.
            if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        }
    }
    return profile;
}

// The whole file is read into memory before parsing. An open failure names the path, and a parse
// failure puts the path in front of the line message.
std::optional<LineProfile> loadProfile(const std::string &path, std::string *error) {
    std::ifstream file(path);
    if (!file) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string why;
    auto profile = parseProfile(text.str(), &why);
    if (!profile && error) *error = path + ": " + why;
    return profile;
}

// The result is dereferenced without a check, so kDemoProfile has to parse.
LineProfile demoProfile() { return *parseProfile(kDemoProfile); }

}  // namespace devsim
