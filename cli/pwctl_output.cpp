/*
 * Turns records into whole output lines and writes them. jsonString and csvCell escape single
 * cells, RecordWriter::format builds a record's line (or lines) in the chosen format, and write
 * sends that text to the stream and flushes it. The only state a writer keeps between records is
 * whether the CSV header has been written, so the header comes from the first record's keys.
 */
#include "pwctl_output.h"

#include <cstdio>

namespace pwctl {

std::string jsonString(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string csvCell(const std::string &text) {
    // A cell with no comma, quote or line break stays bare; a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

RecordWriter::RecordWriter(std::FILE *out, Format format, bool vertical)
    : out_(out), format_(format), vertical_(vertical) {}

std::string RecordWriter::format(const Record &record) {
    std::string line;
    switch (format_) {
        case Format::Json: {
            line = "{";
            for (size_t i = 0; i < record.size(); ++i) {
                const Field &f = record[i];
                if (i) line += ",";
                // An empty number is written as "" rather than bare, since a bare empty value
                // would leave the JSON line invalid.
                line += jsonString(f.key) + ":" + (f.number && !f.value.empty() ? f.value : jsonString(f.value));
            }
            line += "}\n";
            break;
        }
        case Format::Csv: {
            // Later records' keys are not checked against this header, so they must come in the
            // same order.
            if (!headerDone_) {
                for (size_t i = 0; i < record.size(); ++i) line += (i ? "," : "") + csvCell(record[i].key);
                line += "\n";
                headerDone_ = true;
            }
            for (size_t i = 0; i < record.size(); ++i) line += (i ? "," : "") + csvCell(record[i].value);
            line += "\n";
            break;
        }
        case Format::Text: {
            if (vertical_) {
                for (const Field &f : record)
                    line += f.key + ": " + f.value + (f.unit.empty() ? "" : " " + f.unit) + "\n";
                break;
            }
            for (size_t i = 0; i < record.size(); ++i) {
                const Field &f = record[i];
                if (i) line += "  ";
                line += f.key + "=" + f.value + (f.unit.empty() ? "" : " " + f.unit);
            }
            line += "\n";
            break;
        }
    }
    return line;
}

void RecordWriter::write(const Record &record) {
    const std::string line = format(record);
    // Flushing after each record makes it visible at once.
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

}  // namespace pwctl
