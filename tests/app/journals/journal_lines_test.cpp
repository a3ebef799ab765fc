// The journal viewer's lines, golden, for every journal and every branch
// of the device's model and software (below 4, 4 to 9, 10 and up, "-18").
// Run under a Russian locale (a ',' decimal point) by ctest: numbers must
// keep their '.'.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "journals/journal_info_view.h"
#include "journals/journal_lines.h"
#include "journals/journal_report.h"

namespace {

using pw::JournalContext;
using Bytes = std::vector<uint8_t>;

// 16 Dec 2026, Wednesday, hh:mm:ss and half a second.
Bytes sensorTime(uint8_t hour, uint8_t minute = 5, uint8_t second = 7) {
    // Eight bytes: year from 2000, month, day, hour, minute, second, then 128 and 3, which the
    // expected lines below show as ":500" and "Среда".
    return {26, 12, 16, hour, minute, second, 128, 3};
}

void put(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }
// Little-endian appenders for 16, 24 and 32-bit fields, matching the record layouts the journals
// parse.
void putU16(Bytes &b, uint16_t v) { put(b, {uint8_t(v), uint8_t(v >> 8)}); }
void putU24(Bytes &b, uint32_t v) { put(b, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)}); }
void putU32(Bytes &b, uint32_t v) { put(b, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

// Sets only journal, model and software version; tests set frame type, tariffs, analog type,
// period and stamp themselves where a branch needs them.
JournalContext context(uint8_t journal, uint8_t model, uint8_t soft) {
    JournalContext c;
    c.journal = journal;
    c.model = model;
    c.softVersion = soft;
    return c;
}

// The index is zero-based and numbers the line from 1: index 6 prints "    7;", index 4 prints "
// 5;".
QStringList lines(const JournalContext &c, const Bytes &record, uint32_t index = 0) {
    return pw::journalRecordLines(c, record.data(), record.size(), index);
}

// Expects exactly one line; with none it returns an empty string, so the comparison after it fails
// instead of reading past an empty list.
std::string one(const JournalContext &c, const Bytes &record, uint32_t index = 0) {
    const QStringList l = lines(c, record, index);
    EXPECT_EQ(l.size(), 1);
    return l.isEmpty() ? std::string() : l.first().toStdString();
}

TEST(JournalLines, TheLocaleUsesACommaYetLinesKeepTheirPoint) {
    // The locale comes from the environment; only when LC_ALL is ru_RU.UTF-8 is the decimal comma
    // asserted, and elsewhere the test still checks the line.
    std::setlocale(LC_ALL, "");
    const char *wanted = std::getenv("LC_ALL");
    if (wanted && std::strcmp(wanted, "ru_RU.UTF-8") == 0) {
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the Russian locale is not in effect";
    }
    JournalContext c = context(13, 0x17, 10);
    Bytes r;
    put(r, {26, 12, 16, 10, 5, 26, 12, 16, 12, 5, 2, 1});
    // Power 12345 in tenths prints as "1234.5 W" with a point even under the comma locale.
    putU32(r, 12345);
    EXPECT_EQ(one(c, r), "    1; 1; 2;  16 Декабря 2026 года, 10:05;  16 Декабря 2026 года, 12:05; 1234.5 W");
}

TEST(JournalLines, FlashAccessNamesTheOperationAndItsJournal) {
    // Flash-access records are an operation code, the 8-byte time and one byte the line does not
    // show; code 17 names an erased journal, and written journals are the code minus 31.
    const JournalContext c = context(5, 0x17, 10);
    struct Case {
        uint8_t operation;
        const char *name;
    } cases[] = {
        {0, "Пустая запись"},
        {11, "Смена пароля для записи уставок"},
        {12, "Неизвестная операция"},
        {17, "Стирание журнала:Тарифный журнал исключительных дней"},
        // Written journals are the code - 31: 36 is journal 5.
        {36, "Запись журнала:Журнал доступа к флеш-памяти"},
        {31 + 8, "Запись журнала:Неверный код журнала"},
        {255, "Запись журнала:Неверный код журнала"},
    };
    for (const Case &k : cases) {
        Bytes r{k.operation};
        put(r, sensorTime(10));
        r.push_back(0xEE);
        EXPECT_EQ(one(c, r, 6), std::string("    7; ") + k.name + "; 16 Декабря 2026 года, Среда  10:05:07");
    }
}

// Emergency record of 16 bytes: situation, 8-byte time, 0x5A, outputs, inputs, 16-bit value,
// 16-bit frequency; 16 is the size the layout check accepts for journal 4.
Bytes crashRecord(uint8_t situation, uint16_t value, uint16_t frequency, uint8_t outputs = 0x0F,
                  uint8_t inputs = 0xFC) {
    Bytes r{situation};
    put(r, sensorTime(10));
    put(r, {0x5A, outputs, inputs});
    putU16(r, value);
    putU16(r, frequency);
    return r;
}

TEST(JournalLines, EmergenciesByModelAndSoftware) {
    struct Case {
        uint8_t model, soft, analog, situation;
        uint16_t value, frequency;
        const char *line;
    } cases[] = {
        // "-17" below 4 and 4 to 9: the model's frequency; soft 10 and up: model 4's.
        {0x17, 3, 0, 1, 1500, 49152,
         "    1; Уставка макс/тока; 16/12/2026 10:05:07:500   ; 1.500 A;50.000;TУ:1111 TC:111111"},
        {0x17, 5, 0, 2, 2205, 49152,
         "    1; Уставка макс/напряжения; 16/12/2026 10:05:07:500   ; 220.5 V;50.000;TУ:1111 TC:111111"},
        {0x17, 10, 0, 4, uint16_t(-1234), 49152,
         "    1; Уставка активной мощности; 16/12/2026 10:05:07:500   ; -123.4 W;50.000;TУ:1111 TC:111111"},
        {0x17, 10, 0, 5, 50, 49152,
         "    1; Уставка реактивной мощности; 16/12/2026 10:05:07:500   ; 5.0 WAr;50.000;TУ:1111 TC:111111"},
        // The analog inputs scale by their range (20 mA here).
        {0x17, 10, 20, 6, 1827, 49152,
         "    1; Уставка макс/тока ан/входа N1; 16/12/2026 10:05:07:500   ; 10.00 mA;50.000;TУ:1111 TC:111111"},
        {0x17, 10, 20, 11, 0, 49152,
         "    1; Вход TC изменил состояние; 16/12/2026 10:05:07:500   ;  ;50.000;TУ:1111 TC:111111"},
        {0x17, 10, 0, 99, 0, 0, "    1; Неизвестная ситуация; 16/12/2026 10:05:07:500   ;  ;0.000;TУ:1111 TC:111111"},
        // Above 19 the extra byte is shown.
        {0x17, 20, 0, 3, 1000, 49152,
         "    1; Уставка мин/напряжения; 16/12/2026 10:05:07:500,5A   ; 100.0 V;50.000;TУ:1111 TC:111111"},
        // "-18": the value in decimal, its own frequency, all eight bits.
        {0x18, 10, 0, 17, 1500, 50000,
         "    1; Сработал ТС; 16/12/2026 10:05:07:500,5A   ; 1500;50.000;TУ:11110000 TC:00111111"},
        {0x18, 3, 0, 16, uint16_t(-7), 49990,
         "    1; Сработала уставка 16; 16/12/2026 10:05:07:500,5A   ; -7;49.990;TУ:11110000 TC:00111111"},
    };
    // Scaling by case: on the -17, 1500 gives 1.500 A, 2205 gives 220.5 V, -1234 gives -123.4 W;
    // the -18 prints the raw value, divides frequency by 1000 (49990 to 49.990), and prints
    // outputs 0x0F as 11110000, lowest bit first.
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(k.model) << " soft " << int(k.soft) << " situation "
                                        << int(k.situation));
        JournalContext c = context(4, k.model, k.soft);
        c.analogType = k.analog;
        EXPECT_EQ(one(c, crashRecord(k.situation, k.value, k.frequency)), k.line);
    }
}

// Analog type 5 on situation 9 turns code 1000 into 1.37 mA, where the default analog type 0 would
// print 0.
TEST(JournalLines, EmergencyAnalogInputOfA17NeedsItsRange) {
    // The model alone (analog type 0) gives 0 on every "-17".
    JournalContext c = context(4, 0x17, 10);
    c.analogType = 5;
    const std::string line = one(c, crashRecord(9, 1000, 49152));
    EXPECT_NE(line.find("; 1.37 mA;"), std::string::npos) << line;
}

// Newer time slice: 32-bit seconds since 2000, one 24-bit value per column, then a status byte.
Bytes newerSlice(uint32_t time, std::vector<uint32_t> values, uint8_t status) {
    Bytes r;
    putU32(r, time);
    for (uint32_t v : values) putU24(r, v);
    r.push_back(status);
    return r;
}

// 2000 is a leap year, so 366 days reach 1 January 2001, and 3600 s more make 01:00:00.
constexpr uint32_t kOneOClock2001 = 366 * 86400 + 3600;  // 01/01/2001 01:00:00, seconds since 2000

TEST(JournalLines, TimeSlicesOfTheNewerDevices) {
    JournalContext c = context(1, 0x17, 10);
    c.frameType = 2;
    c.kpp1 = 16;
    // With kpp1 16, codes 1000 and 2000 print 6.250 and 12.500, and status 0x03 prints OT; with
    // kpp1 0 the codes print unscaled.
    EXPECT_EQ(one(c, newerSlice(kOneOClock2001, {1000, 2000}, 0x03)), "    1; OT; 01/01/2001 01:00:00; 6.250; 12.500");
    c.kpp1 = 0;  // the value itself
    EXPECT_EQ(one(c, newerSlice(kOneOClock2001, {1000, 2000}, 0x02)),
              "    1; ON; 01/01/2001 01:00:00; 1000.000; 2000.000");

    JournalContext m18 = context(1, 0x18, 3);
    m18.frameType = 3;
    m18.kpp1 = 100;
    // Frame type 3 prints four values; the largest 24-bit code, 0xFFFFFF, prints as 16777.215 with
    // kpp1 100.
    EXPECT_EQ(one(m18, newerSlice(0, {1000, 2000, 3000, 0xFFFFFF}, 0x01)),
              "    1; TC; 01/01/2000 00:00:00; 1.000; 2.000; 3.000; 16777.215");
    m18.frameType = 1;
    EXPECT_EQ(one(m18, newerSlice(0, {5}, 0)), "    1; OK; 01/01/2000 00:00:00; 0.005");
}

TEST(JournalLines, TimeSlicesOfTheOlderDevices) {
    // 4 to 9: the time, then i16 codes with the status in the top bits of
    // the first; frame type 1 prints exactly one value.
    JournalContext c = context(1, 0x17, 5);
    c.frameType = 1;
    Bytes r;
    putU32(r, kOneOClock2001);
    // Software 4 to 9: 0x8000 with 1234 prints status ON and the value 123.4.
    putU16(r, 0x8000 | 1234);
    EXPECT_EQ(one(c, r), "    1; ON; 01/01/2001 01:00:00; 123.4");
    // Below 4: no time; record 0 ends at the journal's stamp, each older
    // one a period earlier.
    c.softVersion = 3;
    c.frameType = 3;
    c.periodMinutes = 15;
    // 946684800 is the Unix time of 1 January 2000, so the stamp is 01:00 on 1 January 2001;
    // record 2 is two 15-minute periods earlier, 00:30.
    c.stampSeconds = 946684800 + kOneOClock2001;
    Bytes old;
    // The status bits come only from the first code, 0x4000 with 500 giving TC and 50.0; 0xFFFF in
    // a later column prints the full 6553.5.
    for (uint16_t v : {uint16_t(0x4000 | 500), uint16_t(0xFFFF), uint16_t(0), uint16_t(1)}) putU16(old, v);
    EXPECT_EQ(one(c, old, 2), "    3; TC; 01/01/2001 00:30:00:000; 50.0; 6553.5; 0.0; 0.1");
    EXPECT_EQ(one(c, old, 0), "    1; TC; 01/01/2001 01:00:00:000; 50.0; 6553.5; 0.0; 0.1");
}

TEST(JournalLines, EnergyJournalsBeforeSoft10) {
    Bytes r{26, 12, 16, 2};
    // Before software 10: date, tariff byte 2, four 32-bit energies in tenths, each padded to ten
    // characters; 4294967295 prints 429496729.5.
    for (uint32_t v : {12345u, 0u, 10u, 4294967295u}) putU32(r, v);
    const char *energies = "1234.5    ;0.0       ;1.0       ;429496729.5";
    // Journal 9 prints the day, 10 the month, 11 the year.
    EXPECT_EQ(one(context(9, 0x17, 5), r), std::string("    1;  02; 16 Декабря 2026 года; ") + energies);
    EXPECT_EQ(one(context(10, 0x17, 3), r), std::string("    1;  02; Декабрь 2026 года; ") + energies);
    EXPECT_EQ(one(context(11, 0x17, 9), r), std::string("    1;  02; 2026 год; ") + energies);
    // Journal 12 has no tariff; in the table its date still stands under "Дата".
    const JournalContext sum = context(12, 0x17, 9);
    const std::string line = one(sum, r);
    EXPECT_EQ(line, std::string("    1;  2026 год; ") + energies);
    // Journal 12's line has no tariff field, yet journalLineCells puts an empty cell there, so the
    // year lands in the third cell, under "Дата".
    const QStringList cells = pw::journalLineCells(sum, QString::fromStdString(line));
    EXPECT_EQ(cells.mid(0, 4), (QStringList{"1", "", "2026 год", "1234.5"}));
}

// Three date bytes, then per block four 32-bit values t*10+k, so block 1 holds 10 to 13; 12 blocks
// make 3 + 12 * 16 = 195 bytes.
Bytes tariffRecord(size_t blocks) {
    Bytes r{26, 12, 16};
    for (size_t t = 1; t <= blocks; ++t)
        for (uint32_t k = 0; k < 4; ++k) putU32(r, uint32_t(t * 10 + k));
    return r;
}

TEST(JournalLines, EnergyJournalsFromSoft10HaveALinePerTariff) {
    JournalContext c = context(9, 0x17, 10);
    c.tariffs = 2;
    const Bytes r = tariffRecord(12);
    ASSERT_EQ(r.size(), 195u);
    // From software 10 each tariff gets its own line from its block: tariff 1 prints 1.0 to 1.3,
    // tariff 2 prints 2.0 to 2.3.
    EXPECT_EQ(lines(c, r, 4), (QStringList{
                                  "    5;  01; 16 Декабря 2026 года; 1.0       ;1.1       ;1.2       ;1.3       ",
                                  "    5;  02; 16 Декабря 2026 года; 2.0       ;2.1       ;2.2       ;2.3       ",
                              }));
    // T beyond the blocks the record holds reads no further than the record.
    c.tariffs = 200;
    EXPECT_EQ(lines(c, r).size(), 12);
    c.tariffs = 2;
    // 3 + 16 + 15 bytes hold one whole block and part of a second, so only one line comes out.
    const Bytes shortRecord(r.begin(), r.begin() + 3 + 16 + 15);
    EXPECT_EQ(lines(c, shortRecord).size(), 1);
    // Zero tariffs give no lines at all, not one untariffed line.
    c.tariffs = 0;
    EXPECT_TRUE(lines(c, r).isEmpty());
    c.journal = 12;
    c.tariffs = 1;
    EXPECT_EQ(lines(c, r), QStringList{"    1;  01; 2026 год; 1.0       ;1.1       ;1.2       ;1.3       "});
}

TEST(JournalLines, PowerOnOffAndTimeCorrection) {
    Bytes r = sensorTime(10);
    r.push_back(0);
    put(r, sensorTime(12));
    // Power journal 14 on the -18 prints both times without milliseconds; time correction 15 on
    // the -17 adds ":500" to each.
    EXPECT_EQ(one(context(14, 0x18, 10), r),
              "    1; 16 Декабря 2026 года, Среда  10:05:07; 16 Декабря 2026 года, Среда  12:05:07");
    EXPECT_EQ(one(context(15, 0x17, 10), r),
              "    1; 16 Декабря 2026 года, Среда  10:05:07:500; 16 Декабря 2026 года, Среда  12:05:07:500");
}

// journalLayoutProblem checks the record size against the journal's layout; a wrong size, or
// journal 2, which has no layout here, gives the configuration message, and any size reported as a
// problem yields no lines.
TEST(JournalLines, LayoutsAreCheckedAgainstTheRecordSize) {
    const QString configuration = "Ошибка чтения конфигурации журнала";
    const QString frames = "Ошибка чтения конфигурации временных срезов";
    struct Case {
        JournalContext c;
        size_t size;
        QString problem;
    } cases[] = {
        {context(4, 0x17, 10), 16, ""},
        {context(4, 0x17, 10), 15, configuration},
        {context(5, 0x17, 10), 9, configuration},
        {context(9, 0x17, 9), 19, configuration},
        {context(9, 0x17, 10), 18, configuration},
        {context(14, 0x17, 10), 16, configuration},
        {context(2, 0x17, 10), 100, configuration},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(pw::journalLayoutProblem(k.c, k.size), k.problem) << int(k.c.journal) << " " << k.size;
        const Bytes r(k.size, 0);
        if (!k.problem.isEmpty()) EXPECT_TRUE(lines(k.c, r).isEmpty());
    }
    JournalContext slices = context(1, 0x17, 10);
    // Frame types 0 and 4 give the time-slice message whatever the size.
    for (uint8_t type : {0, 4}) {
        slices.frameType = type;
        EXPECT_EQ(pw::journalLayoutProblem(slices, 250), frames);
    }
    // Frame type 3 needs 4 + 4 * 3 + 1 = 17 bytes, so 16 is refused.
    slices.frameType = 3;  // time, four 24-bit values, status
    EXPECT_EQ(pw::journalLayoutProblem(slices, 16), configuration);
    EXPECT_EQ(pw::journalLayoutProblem(slices, 17), "");
}

TEST(JournalLines, CaptionsAndHiddenValueColumns) {
    EXPECT_EQ(pw::journalCaptions(4)[4], "TC и ТУ");
    EXPECT_EQ(pw::journalCaptions(13)[4], "Мощность");
    JournalContext c = context(1, 0x17, 10);
    c.frameType = 1;
    // Frame type 1 shows only the first value column; type 3 shows all of them.
    EXPECT_EQ(pw::journalColumnsShown(c), (std::array<bool, 6>{true, true, true, false, false, false}));
    c.frameType = 3;
    EXPECT_EQ(pw::journalColumnsShown(c), (std::array<bool, 6>{true, true, true, true, true, true}));
    const JournalContext crash = context(4, 0x17, 10);
    const QStringList cells =
        pw::journalLineCells(crash, QString::fromStdString(one(crash, crashRecord(1, 1500, 49152))));
    // The emergency line splits into its fields, with its trailing empty cell kept.
    EXPECT_EQ(cells, (QStringList{"1", "Уставка макс/тока", "16/12/2026 10:05:07:500", "1.500 A", "50.000",
                                  "TУ:1111 TC:111111", ""}));
}

// Capacity 0x8000 with 1500 prints "1500 full"; 1500 records at 15 min are 22500 minutes, 15 days
// and 900 min, giving "15,15,00"; 17 bytes times 1500 give 25500.
TEST(JournalInfoView, RowsOfTheInformationBox) {
    JournalInfo info{};
    const uint16_t count = 1500, capacity = 0x8000 | 1500;
    info.Raw[0] = uint8_t(count);
    info.Raw[1] = uint8_t(count >> 8);
    info.Raw[2] = uint8_t(capacity);
    info.Raw[3] = uint8_t(capacity >> 8);
    info.Raw[4] = 17;
    info.TotalBytes = 17 * 1500;
    info.ClearLevel = 1;
    info.Time = SysTime{2026, 12, 3, 16, 10, 5, 7, 500};
    const pw::JournalInfoView v = pw::journalInfoView(info, 1, 15);
    const QList<QPair<QString, QString>> expected = {
        {"Количество записей", "1500"},       {"Максимальное количество", "1500 full"},
        {"Размер одной записи (байт)", "17"}, {"Размер журнала (байт)", "25500"},
        {"Код журнала  (Hex)", "01"},         {"Метод стирания", "Пароль"},
        {"Емкость (Д,Ч,М)", "15,15,00"},      {"Периодичность (мин)", "15"},
    };
    EXPECT_EQ(v.rows, expected);
    EXPECT_TRUE(v.periodRowsShown);
    EXPECT_EQ(v.time, "16/12/2026 10:05:07:500");

    // With Raw[3] at 0 only the low byte of the count is left, 1500 & 0xFF = 220; journal 13
    // prints as "0D", clear level 7 prints empty, and the period rows give way to "Резерв".
    info.Raw[3] = 0;
    info.ClearLevel = 7;
    const pw::JournalInfoView other = pw::journalInfoView(info, 13, 15);
    EXPECT_EQ(other.rows[1].second, QString::number(1500 & 0xFF));
    EXPECT_EQ(other.rows[4].second, "0D");
    EXPECT_EQ(other.rows[5].second, "");
    EXPECT_EQ(other.rows[6].first, "Резерв");
    EXPECT_FALSE(other.periodRowsShown);
}

}  // namespace

namespace {

// The title pads the address to four hex digits, and the report wraps the lines in a title, a " "
// before and a " " after; csvCell quotes a cell holding ';', '"' or a newline and doubles its
// quotes; journalCsv ends each row with CRLF.
TEST(JournalReport, TitleLinesAndCsv) {
    EXPECT_EQ(pw::journalReportTitle(4, 0x1A), "Журнал аварийных ситуаций датчика с адресом 001A");
    EXPECT_EQ(pw::journalReportLines(4, 1, {"a", "b"}),
              (QStringList{"Журнал аварийных ситуаций датчика с адресом 0001", " ", "a", "b", " "}));
    EXPECT_EQ(pw::journalCsvName(4, 0x1A), "journal04_1A.csv");
    EXPECT_EQ(pw::csvCell("plain"), "plain");
    EXPECT_EQ(pw::csvCell("a;b"), "\"a;b\"");
    EXPECT_EQ(pw::csvCell("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(pw::csvCell("two\nlines"), "\"two\nlines\"");
    const QByteArray csv = pw::journalCsv({"№", "Дата"}, {{"1", "x;y"}});
    EXPECT_EQ(csv, QByteArray("\xB9;\xC4\xE0\xF2\xE0\r\n1;\"x;y\"\r\n"));
}

}  // namespace
