// The test operations without widgets: the inside-data choices and their
// report "DataXXX.txt" (ReportDir; Windows-1251, CR LF; each run opens it
// for appending, writes "Старт: ", one line a block and "Стоп : ", and
// closes it), the transducer the inside data is read from, the address
// loop's label, and the three checks of the pass counter.
//
// Any thread (the report object: one thread at a time).
#pragma once

#include <QFile>
#include <QString>
#include <array>
#include <cstdint>

#include "io5309.h"

namespace pw::net {

// The radio buttons "1-0x01" … "7-0x40": the area code and the blocks read.
struct InsideDataChoice {
    uint8_t code;
    int cycles;
};
inline constexpr int kInsideDataChoices = 7;
InsideDataChoice insideDataChoice(int index);  // 0..6; others as 0
QString insideDataChoiceText(int index);       // "1-0x01"

// A model 4 of software 6 or later answers the inside-data read.
bool readsInsideData(const SensorType &identity);

// "Run %.2d-%.2X: ", the eight bytes as "%.2X, ", then "End" (no line end).
QString insideDataLine(int cycle, uint8_t code, const std::array<uint8_t, IO5309_INSIDE_DATA_SIZE> &bytes);

// The address loop's LabelPass: passes, "  pcАдрес-" and the address in two hex digits.
QString passLabelText(uint32_t passes, uint16_t address);

// The pass counter: which of its three checks failed (address query at
// 255, identity at 1, measurements of mask 0x0007 at 1).
struct PassChecks {
    bool address = false, type = false, data = false;
};
PassChecks runPassChecks(PortHandle canal);

class InsideDataReport {
public:
    static QString filePath();  // ReportDir/DataXXX.txt
    // Opens the file for appending and writes "Старт: " and the long date and time.
    bool start(const SysTime &now);
    bool append(const QString &line);  // the line and CR LF, flushed
    // "Стоп : " and the long date and time, then the file is closed.
    void stop(const SysTime &now);
    bool isOpen() const { return file_.isOpen(); }

private:
    bool write(const QString &line);
    QFile file_;
};

}  // namespace pw::net
