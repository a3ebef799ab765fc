// pwctl's records on standard output: one record a device, reading or
// journal line, written as text, as CSV (a header row before the first
// record) or as one JSON object a line. Each record is written whole and
// flushed at once, so a reader (or a stop by a signal) never sees half a
// line.
//
// Any thread (a writer belongs to the thread that writes with it).
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pwctl_options.h"

namespace pwctl {

struct Field {
    Field(std::string k, std::string v, bool isNumber = false, std::string u = {})
        : key(std::move(k)), value(std::move(v)), number(isNumber), unit(std::move(u)) {}
    std::string key;
    std::string value;
    bool number = false;  // JSON writes it bare
    std::string unit;     // shown after the value in text
};
using Record = std::vector<Field>;

// JSON string with its quotes; control characters escaped, UTF-8 kept.
std::string jsonString(const std::string &text);
// A CSV cell, quoted when it holds a comma, a quote or a line break.
std::string csvCell(const std::string &text);

class RecordWriter {
public:
    // vertical: the text form writes "key: value" lines (one record, as
    // info); otherwise one line a record of "key=value unit" words.
    RecordWriter(std::FILE *out, Format format, bool vertical = false);
    // The whole line (or lines) of a record, without writing it.
    std::string format(const Record &record);
    void write(const Record &record);

private:
    std::FILE *out_;
    Format format_;
    bool vertical_;
    bool headerDone_ = false;
};

}  // namespace pwctl
