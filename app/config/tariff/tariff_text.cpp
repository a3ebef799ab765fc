/*
 * Reads and writes the tariff text. parseTariffText scans the whole text once per key; at each
 * occurrence a Scanner takes the fields by width from just after the key, and the record is
 * appended to its table, so each table keeps the order of its lines. Parsed numbers are cut to the
 * field's byte type, so out-of-range values wrap instead of failing. writeTariffText prints the
 * tables back in the same widths and refuses any value the parser would read back differently.
 */
#include "config/tariff/tariff_text.h"

#include <cstdio>

namespace pw::tariff {
namespace {

// A cursor over the text that never leaves it.
class Scanner {
public:
    Scanner(std::string_view text, size_t at) : text_(text), at_(std::min(at, text.size())) {}
    size_t position() const { return at_; }

    // Copies characters until `width` are copied or `stop` has been copied
    // (or the text ends); the value is the decimal integer at the start of
    // the copy (leading white space and a sign allowed, 0 when there is
    // none). The position then moves by the copied length plus one.
    int64_t field(size_t width, int stop = -1) {
        size_t copied = 0;
        while (copied < width && at_ + copied < text_.size()) {
            // The stop character is copied too, but leadingInteger ends at it because it is not a
            // digit.
            const char c = text_[at_ + copied++];
            if (stop >= 0 && static_cast<unsigned char>(c) == stop) break;
        }
        const int64_t value = leadingInteger(text_.substr(at_, copied));
        // The extra one skips the separator after a full-width field. In "08:30", field(2, ':')
        // copies "08" and moves past the ':', so the minute starts at "30".
        at_ = std::min(text_.size(), at_ + copied + 1);
        return value;
    }

    void skipSpaces() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }

private:
    static int64_t leadingInteger(std::string_view s) {
        size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        int64_t value = 0;
        // A field is at most 7 characters, so no value overflows.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10 + (s[i] - '0');
        return negative ? -value : value;
    }

    std::string_view text_;
    size_t at_;
};

// Keeps the low 8 bits: 300 gives 44 and -1 gives 255.
uint8_t low8(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); }

// Calls parse(scanner) at each occurrence of key; parse returns the
// position the next search starts from.
template <class Parse>
void forEachKey(std::string_view text, std::string_view key, Parse parse) {
    size_t from = 0;
    while (from < text.size()) {
        const size_t found = text.find(key, from);
        if (found == std::string_view::npos) return;
        Scanner s(text, found + key.size());
        // The max makes each search start at least one character past the last key found, so the
        // loop always ends, whatever position parse returns.
        from = std::max(parse(s), found + 1);
    }
}

}  // namespace

TariffTables parseTariffText(std::string_view text) {
    TariffTables t;
    forEachKey(text, "ZONE=", [&](Scanner &s) {
        const uint8_t hour = low8(s.field(2, ':'));
        const uint8_t minute = low8(s.field(2, ' '));
        s.skipSpaces();
        const uint8_t tariff = low8(s.field(2, ' '));
        s.skipSpaces();
        const size_t limitAt = s.position();
        // Only the low 24 bits are kept, the width of the zone's three limit bytes; a 7-digit
        // field reaches at most 9999999, which is below 2^24.
        const uint32_t limit = static_cast<uint32_t>(static_cast<uint64_t>(s.field(7, ' ')) & 0xFFFFFF);
        t.zones.push_back(makeZone(hour, minute, tariff, limit));
        // The next search for the key starts one character into the limit field, not at the end of
        // the line.
        return limitAt + 1;
    });
    forEachKey(text, "SCHEME=", [&](Scanner &s) {
        TariffScheme scheme{};
        scheme.WorkingDay = low8(s.field(2, ' '));
        s.skipSpaces();
        scheme.Saturday = low8(s.field(2, ' '));
        s.skipSpaces();
        const size_t thirdAt = s.position();
        scheme.Holiday = low8(s.field(2, ' '));
        t.schemes.push_back(scheme);
        return thirdAt + 1;
    });
    forEachKey(text, "SEASON=", [&](Scanner &s) {
        TariffSeason season{};
        season.Day = low8(s.field(2, '-'));
        season.Month = low8(s.field(2, ' '));
        s.skipSpaces();
        const size_t schemeAt = s.position();
        season.Scheme = low8(s.field(2, ' '));
        t.seasons.push_back(season);
        return schemeAt + 1;
    });
    forEachKey(text, "DAYEX=", [&](Scanner &s) {
        TariffDayException day{};
        day.Day = low8(s.field(2, '-'));
        day.Month = low8(s.field(2, '-'));
        // (year + 48) mod 256 is year - 2000 for the years 2000 to 2255.
        day.Year = low8(s.field(4, ' ') + 48);
        s.skipSpaces();
        const size_t typeAt = s.position();
        // The day type is one character with no stop, so "DAYEX=01-05-2024 2" gives type 2.
        day.DayType = low8(s.field(1));
        t.days.push_back(day);
        return typeAt + 1;
    });
    return t;
}

std::optional<std::string> writeTariffText(const TariffTables &t) {
    std::string out;
    char line[64];
    // A two-digit field printed from a value over 99 would take three digits, and the parser,
    // reading only two, would get another value. The same limit applies to the 7-character limit
    // field and the 1-character day type.
    const auto fits = [](unsigned v) { return v <= 99; };
    for (const TariffZone &z : t.zones) {
        const uint32_t limit = zoneLimit(z);
        if (!fits(z.EndHour) || !fits(z.EndMinute) || !fits(z.Tariff) || limit > 9999999) return std::nullopt;
        // For example, hour 8, minute 30, tariff 2 and limit 15000 give "ZONE=08:30 02 15000".
        std::snprintf(line, sizeof line, "ZONE=%02u:%02u %02u %u\r\n", unsigned(z.EndHour), unsigned(z.EndMinute),
                      unsigned(z.Tariff), unsigned(limit));
        out += line;
    }
    for (const TariffScheme &s : t.schemes) {
        if (!fits(s.WorkingDay) || !fits(s.Saturday) || !fits(s.Holiday)) return std::nullopt;
        std::snprintf(line, sizeof line, "SCHEME=%02u %02u %02u\r\n", unsigned(s.WorkingDay), unsigned(s.Saturday),
                      unsigned(s.Holiday));
        out += line;
    }
    for (const TariffSeason &s : t.seasons) {
        if (!fits(s.Day) || !fits(s.Month) || !fits(s.Scheme)) return std::nullopt;
        std::snprintf(line, sizeof line, "SEASON=%02u-%02u %02u\r\n", unsigned(s.Day), unsigned(s.Month),
                      unsigned(s.Scheme));
        out += line;
    }
    for (const TariffDayException &d : t.days) {
        if (!fits(d.Day) || !fits(d.Month) || d.DayType > 9) return std::nullopt;
        // Year is a byte, so 2000 + Year always has four digits (2000 to 2255) and needs no check.
        std::snprintf(line, sizeof line, "DAYEX=%02u-%02u-%04u %u\r\n", unsigned(d.Day), unsigned(d.Month),
                      2000u + d.Year, unsigned(d.DayType));
        out += line;
    }
    return out;
}

}  // namespace pw::tariff
