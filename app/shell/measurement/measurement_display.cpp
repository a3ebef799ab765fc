/*
 * Turns one sensor reading (a MeasurementRecord plus the sensor's SensorType) into a
 * MeasurementDisplay. The display holds texts, lamps, checks, visibility and enabled flags, each
 * keyed by widget object name. measurementDisplay calls one filler per page group, and each filler
 * reads fixed offsets from the rec:: layout and picks captions and lamp kinds by model number,
 * software version and output count. clearedDisplay builds a full display from an empty record and
 * keeps only its names, so the pages can be blanked without listing each widget. initialCaptions
 * supplies the processor-error captions shown before any reading.
 */
#include "shell/measurement/measurement_display.h"

#include "shell/services/date_texts.h"
#include "shell/services/text.h"

namespace pw {

// ---- value texts ----

QString currentText(uint16_t code) { return QString::asprintf("%1.3f", double(datGetTrueCurrent(code))); }
// Raw codes are converted by the dat* functions, then formatted with printf-style precision: one
// decimal for voltage and power, three for current and cos φ.
QString voltageText(uint16_t code) { return QString::asprintf("%3.1f", double(datGetTrueVoltage(code))); }
QString activePowerText(int16_t code) { return QString::asprintf("%3.1f", double(datGetTruePowerActive(code))); }
QString reactivePowerText(int16_t code) { return QString::asprintf("%3.1f", double(datGetTruePowerReactive(code))); }
QString cosFiText(uint16_t current, uint16_t voltage, int16_t activePower) {
    return QString::asprintf("%1.3f", double(datGetCosFi(current, voltage, activePower)));
}
QString frequencyText(uint16_t code, uint32_t model) {
    return QString::asprintf("%2.3f", double(datGetTrueFreq(code, model)));
}
// The analog current depends on the model code and the analog range as well as the raw code.
QString analogCurrentText(uint16_t code, uint32_t modelCode, uint32_t analogType) {
    return QString::asprintf("%1.2f", double(datGetTrueAnalogCurrent(code, modelCode, analogType)));
}
// Each raw step is 1/32 degree, e.g. 800 gives "25.00".
QString caseTemperatureText(uint16_t code) { return QString::number(code * 0.03125, 'f', 2); }
QString energyText(uint32_t counter, uint32_t modelCode) {
    // Model 0x17 counters are in tenths, so 12345 shows as "1234.5", right-aligned in ten places.
    // Other models show the raw counter as an integer.
    if (modelCode == 0x17) return QString::asprintf("%10.1f", counter * 0.1);
    return QString::number(counter);
}
QString totalText(double value) { return QString::asprintf("%4.2f", value); }

uint32_t frequencyModel(const SensorType &identity) {
    // When Is5309Model17Ver10 holds for version 10, frequency is converted as model 4. Otherwise
    // it uses the sensor's own model number.
    return Is5309Model17Ver10(&identity, 10) ? 4u : identity.ModelNumber;
}

// Anything outside 49.5–50.5 Hz raises the alarm. Both limits themselves count as normal.
bool frequencyAlarm(float hertz) { return hertz < 49.5f || hertz > 50.5f; }

// For each of the three phase groups, the current is read at the group's offset, the voltage at
// +2, active power at +4 and reactive power at +6. Active and reactive power are summed over the
// phases, and gross is the sum of current × voltage.
NetworkTotals networkTotals(const MeasurementRecord &r) {
    NetworkTotals t;
    for (int group : {rec::Phase1, rec::Phase2, rec::Phase3}) {
        const double i = datGetTrueCurrent(r.u16(group));
        const double u = datGetTrueVoltage(r.u16(group + 2));
        t.active += datGetTruePowerActive(r.i16(group + 4));
        t.reactive += datGetTruePowerReactive(r.i16(group + 6));
        t.gross += i * u;
    }
    // When gross is zero, as for an empty record, the power factor is -1 to avoid dividing by
    // zero. It then shows as "-1.00".
    t.powerFactor = t.gross == 0 ? -1 : t.active / t.gross;
    return t;
}

namespace {

// Writes bit 7 first, e.g. 0x05 gives "00000101".
QString bitsMsbFirst(uint8_t value) {
    QString s;
    for (int i = 7; i >= 0; --i) s.append(value & (1u << i) ? u'1' : u'0');
    return s;
}
bool bit(uint32_t value, int n) { return (value >> n) & 1u; }

const char *const kPhaseLetters[3] = {"A", "B", "C"};

// ---- the pages ----

void phases(MeasurementDisplay &d, const MeasurementRecord &r) {
    for (int p = 0; p < 3; ++p) {
        const QString x = QLatin1String(kPhaseLetters[p]);
        for (int integrated = 0; integrated < 2; ++integrated) {
            // Each phase takes 8 bytes of the record, with the integrated set starting at Phase4.
            // For example, phase B integrated reads from Phase4 + 8 and fills IntTokBLabelV.
            const int g = (integrated ? rec::Phase4 : rec::Phase1) + 8 * p;
            const QString prefix = integrated ? QStringLiteral("Int") : QString();
            d.texts[prefix + "Tok" + x + "LabelV"] = currentText(r.u16(g));
            d.texts[prefix + "Napr" + x + "LabelV"] = voltageText(r.u16(g + 2));
            d.texts[prefix + "Pevera" + x + "LabelV"] = activePowerText(r.i16(g + 4));
            d.texts[prefix + "Peverr" + x + "LabelV"] = reactivePowerText(r.i16(g + 6));
            // The cos φ label is named CosFM for the first set and CosFI for the integrated one,
            // not by the "Int" prefix.
            d.texts[(integrated ? "CosFI" : "CosFM") + x + "LabelV"] = cosFiText(r.u16(g), r.u16(g + 2), r.i16(g + 4));
        }
    }
}

void analogLines(MeasurementDisplay &d, const MeasurementRecord &r, const SensorType &t) {
    const QString unused = QStringLiteral("Не используется");
    const QString temperature = QStringLiteral("Температура в корпусе");
    const QString input1 = QStringLiteral("Ток аналогового входа N1");
    const QString input2 = QStringLiteral("Ток аналогового входа N2");
    const QString mA = QStringLiteral("mA");
    auto line = [&d](int n, const QString &caption, const QString &unit, const QString &value) {
        d.texts[n == 1 ? "L_AN1" : "L_AN2"] = caption;
        d.texts[n == 1 ? "LA_N1X" : "LA_N2X"] = unit;
        d.texts[n == 1 ? "AnalogCurrent" : "AnalogCurrent2"] = value;
    };
    // The "-17" scales its analog inputs by their range (AnalogCurrent);
    // the other models ignore it.
    auto current = [&](int offset) { return analogCurrentText(r.u16(offset), t.ModelNumber, t.AnalogCurrent); };
    const QString caseTemp = caseTemperatureText(r.u16(rec::Analog1));
    // The branches are tested in order. The 0x17 check with Is5309Model17Ver10 must come before
    // the plain 0x17 branch, or that model would show analog inputs instead of case temperature.
    if (t.ModelNumber == 0x17 && Is5309Model17Ver10(&t, 10)) {
        line(1, temperature, QStringLiteral("C"), caseTemp);
        line(2, unused, QString(), QString());
    } else if (t.ModelNumber == 0x17) {
        line(1, input1, mA, current(rec::Analog1));
        line(2, input2, mA, current(rec::Analog2));
    } else if (t.ModelNumber == 4 && t.SoftVersion > 16) {
        line(1, temperature, QStringLiteral("C"), caseTemp);
        line(2, QStringLiteral("Предыдущие ТС"), QString(), hex4(r.u16(rec::Analog2)));
    } else if (t.ModelNumber == 4 && t.SoftVersion > 7) {
        line(1, temperature, QStringLiteral("C"), caseTemp);
        line(2, unused, QString(), QString());
    } else {
        line(1, input1, mA, current(rec::Analog1));
        // Models not named above show input 1 always, and input 2 only when the sensor reports two
        // analog inputs.
        if (t.CountAI == 2)
            line(2, input2, mA, current(rec::Analog2));
        else
            line(2, unused, QString(), QString());
    }
}

void energy(MeasurementDisplay &d, const MeasurementRecord &r, const SensorType &t) {
    const char *const names[4] = {"EAPLabelV", "EAVLabelV", "ERPLabelV", "EROLabelV"};
    // The four 32-bit counters are consecutive, 4 bytes apart, starting at rec::Energy.
    for (int i = 0; i < 4; ++i) d.texts[names[i]] = energyText(r.u32(rec::Energy + 4 * i), t.ModelNumber);
    d.texts["FreqLabelV"] = frequencyText(r.u16(rec::FreqState), frequencyModel(t));
    d.texts["LabelActiveStatus"] = hex4(r.u16(rec::ActiveSetpoints));
    analogLines(d, r, t);
}

void fixedData(MeasurementDisplay &d, const MeasurementRecord &r, const SensorType &t, const QDateTime &now) {
    for (int p = 0; p < 3; ++p) {
        const QString x = QLatin1String(kPhaseLetters[p]);
        // The fixed block starts with a 32-bit time stamp, then three 8-byte phase groups (Fixed+4
        // to Fixed+27), then the four counters from Fixed+28.
        const int g = rec::Fixed + 4 + 8 * p;
        d.texts["FixCurrent" + x] = currentText(r.u16(g));
        d.texts["FixVoltage" + x] = voltageText(r.u16(g + 2));
        d.texts["FixPowerActive" + x] = activePowerText(r.i16(g + 4));
        d.texts["FixPowerReactive" + x] = reactivePowerText(r.i16(g + 6));
    }
    const char *const counters[4] = {"FixEnActiveUse", "FixEnActiveReturn", "FixEnReactivePlus", "FixEnReactiveMinus"};
    for (int i = 0; i < 4; ++i) d.texts[counters[i]] = energyText(r.u32(rec::Fixed + 28 + 4 * i), t.ModelNumber);
    d.texts["FixTimeStamp"] =
        QStringLiteral("Время фиксации данных: ") + dateTimeText(deviceSecondsToSysTime(r.u32(rec::Fixed)));
    QString current;
    // Models above 0x16 show the time read from the device. Older ones show the `now` passed in.
    if (t.ModelNumber > 0x16) {
        current = dateTimeText(deviceSecondsToSysTime(r.u32(rec::DeviceTime)));
    } else {
        current = now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    d.texts["LabelTimerStamp"] = QStringLiteral("Текущее время: ") + current;
}

void indicators(MeasurementDisplay &d, const MeasurementRecord &r, const SensorType &t) {
    const uint8_t out = r.u8(rec::TUOutputs), in = r.u8(rec::TCInputs), latch = r.u8(rec::TULatch);
    const bool setpoints = r.u16(rec::ActiveSetpoints) != 0;
    const bool freqAlarm = frequencyAlarm(datGetTrueFreq(r.u16(rec::FreqState), frequencyModel(t)));
    const QString pulses1 = QString::number(r.u32(rec::Pulses1)), pulses2 = QString::number(r.u32(rec::Pulses2));
    d.texts["TC0CNTLabelV"] = pulses1;
    d.texts["TC1CNTLabelV"] = pulses2;
    // Sensors with eight outputs show the BackPanel18 panel with eight lamps per row, and their
    // setpoint and frequency alarms go to ActiveSetting and FreqOut. Other sensors use the smaller
    // panel below.
    if (t.CountTU == 8) {
        d.visible["BackPanel18"] = true;
        for (int i = 0; i < 8; ++i) {
            d.lamps[QStringLiteral("TU%1").arg(i + 1)] = lamp(bit(out, i), Lamp::State);
            d.lamps[QStringLiteral("TULATCH%1").arg(i + 1)] = lamp(bit(latch, i), Lamp::State);
            d.lamps[QStringLiteral("TC%1").arg(i + 1)] = lamp(bit(in, i), Lamp::State);
        }
        d.texts["TUCount1"] = pulses1;
        d.texts["TUCount2"] = pulses2;
        d.lamps["ActiveSetting"] = lamp(setpoints, Lamp::Alarm);
        d.lamps["FreqOut"] = lamp(freqAlarm, Lamp::Alarm);
        return;
    }
    d.visible["BackPanel18"] = false;
    // Outputs 0–2 always get lamps. A fourth output lamp is shown and set only when the sensor
    // reports exactly four outputs.
    for (int i = 0; i < 3; ++i) {
        d.lamps[QStringLiteral("TU%1Image").arg(i)] = lamp(bit(out, i), Lamp::State);
        d.lamps[QStringLiteral("TUA%1Image").arg(i)] = lamp(bit(latch, i), Lamp::State);
    }
    const bool four = t.CountTU == 4;
    d.visible["TU3Image"] = four;
    d.visible["TUA3Image"] = four;
    if (four) {
        d.lamps["TU3Image"] = lamp(bit(out, 3), Lamp::State);
        d.lamps["TUA3Image"] = lamp(bit(latch, 3), Lamp::State);
    }
    // The six input lamps take bits 2–7 of the input byte, e.g. TS0Image follows bit 2.
    for (int i = 0; i < 6; ++i) d.lamps[QStringLiteral("TS%1Image").arg(i)] = lamp(bit(in, i + 2), Lamp::State);
    d.lamps["InN1"] = lamp(setpoints, Lamp::Alarm);
    d.lamps["InN2"] = lamp(freqAlarm, Lamp::Alarm);
}

// The 16 setpoint boxes in bit order: entry i is bit i of the active-setpoint word.
const char *const kSetpointBoxes[16] = {"StCurrent",       "StMaxVoltage",  "StMinVoltage",   "StPowerActive",
                                        "StPowerReactive", "StMaxInAnalog", "StMinInAnalog",  "NonUse",
                                        "StStateTC1",      "StStateTC2",    "StStateTC3",     "StStateTC4",
                                        "StStateTC5",      "StStateTC6",    "StMinInAnalog2", "StMaxInAnalog2"};

void setpoints(MeasurementDisplay &d, const MeasurementRecord &r, const SensorType &t) {
    const uint16_t active = r.u16(rec::ActiveSetpoints);
    // When Is5309Model18 holds, all 16 bits map straight onto the boxes under numbered captions,
    // and the three boxes otherwise unused or disabled are enabled.
    if (Is5309Model18(&t, 0)) {
        for (int i = 0; i < 16; ++i) {
            d.texts[QStringLiteral("tsLabel%1").arg(i + 1)] = QStringLiteral("Уставка %1").arg(i + 1);
            d.checks[kSetpointBoxes[i]] = bit(active, i);
        }
        for (const char *name : {"NonUse", "StMaxInAnalog2", "StMinInAnalog2"}) d.enabled[name] = true;
        return;
    }
    const QString captions[16] = {
        QStringLiteral("Ток"),
        QStringLiteral("Напряжение максимальное"),
        QStringLiteral("Напряжение минимальное"),
        QStringLiteral("Мощность активная"),
        QStringLiteral("Мощность реактивная"),
        QStringLiteral("Ан/вход максимальный ток"),
        QStringLiteral("Ан/вход минимальный ток"),
        QStringLiteral("Не используется"),
        QStringLiteral("Вход телесигнализации ТС1"),
        QStringLiteral("Вход телесигнализации ТС2"),
        QStringLiteral("Вход телесигнализации ТС3"),
        QStringLiteral("Вход телесигнализации ТС4"),
        QStringLiteral("Вход телесигнализации ТС5"),
        QStringLiteral("Вход телесигнализации ТС6"),
        QStringLiteral("Ан/вход 2  минимальный ток"),
        QStringLiteral("Ан/вход 2  максимальный ток"),
    };
    for (int i = 0; i < 16; ++i) d.texts[QStringLiteral("tsLabel%1").arg(i + 1)] = captions[i];
    d.enabled["NonUse"] = false;
    // For other models, the low byte's bits 0–6 fill the first seven boxes, and box 7 is always
    // cleared. The high byte's bits 2–7 fill the six input boxes.
    const uint8_t low = r.u8(rec::ActiveSetpoints), high = r.u8(rec::ActiveSetpoints + 1);
    for (int i = 0; i < 7; ++i) d.checks[kSetpointBoxes[i]] = bit(low, i);
    d.checks["NonUse"] = false;
    for (int i = 0; i < 6; ++i) d.checks[kSetpointBoxes[8 + i]] = bit(high, i + 2);
    const bool statusType1 = t.StatusType == 1;
    // Bits 0 and 1 of the high byte feed the second analog input's boxes, unless StatusType is 1,
    // in which case both stay cleared.
    d.checks["StMaxInAnalog2"] = !statusType1 && bit(high, 0);
    d.checks["StMinInAnalog2"] = !statusType1 && bit(high, 1);
}

void processorCaptions(MeasurementDisplay &d, const SensorType &t) {
    auto set = [&d](const char *prefix, const QStringList &captions) {
        // Every caption list passed in must hold at least eight entries, as all callers here do.
        for (int i = 0; i < 8; ++i) d.texts[QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i + 1)] = captions[i];
    };
    const uint8_t model = t.ModelNumber;
    if (model == 3) {
        set("Err2Label", QStringList(8, QString()));
        return;
    }
    // Software versions below 8 get older captions for two model 4 lines.
    const bool old = t.SoftVersion < 8;
    if (model == 4) {
        set("ErrLabel", {QStringLiteral("Сброс процессора 1"), QStringLiteral("Ошибка записи адреса блока"),
                         old ? QStringLiteral("Ошибка записи данных") : QStringLiteral("Ошибка индикатора"),
                         QStringLiteral("Ошибка КС коэффициентов"), QStringLiteral("Ошибка КС уставок"),
                         QStringLiteral("Ошибка КС счетчиков"), QStringLiteral("Ошибка кадровой синхронизации"),
                         QStringLiteral("Ошибка CRC")});
        set("Err2Label", {QStringLiteral("Сброс процессора 2"), QStringLiteral("Ошибка контрольной суммы уставок"),
                          QStringLiteral("Ошибка межпроцессорного обмена"), QStringLiteral("Не используется"),
                          QStringLiteral("Ошибка - процессор не отвечает"),
                          old ? QStringLiteral("Не используется") : QStringLiteral("Ошибка датчика температуры"),
                          QStringLiteral("Не используется"), QStringLiteral("Не используется")});
        return;
    }
    // Models other than 3, 4, 0x17 and 0x18 get no captions, so their labels keep whatever they
    // showed before.
    if (model != 0x17 && model != 0x18) return;
    const bool m18 = model == 0x18;
    set("ErrLabel",
        {QStringLiteral("Сброс процессора 1"), QStringLiteral("Ошибка КС уставок"), QStringLiteral("Ошибка КС данных"),
         QStringLiteral("Ошибка кадровой синхронизации"), QStringLiteral("Ошибка - переполнение буфера"),
         m18 ? QStringLiteral("Напряжение батарейки < 2.9 V") : QStringLiteral("Не используется"),
         m18 ? QStringLiteral("Ошибка часов реального времени") : QStringLiteral("Не используется"),
         m18 ? QStringLiteral("Ошибка теста памяти") : QStringLiteral("Не используется")});
    set("Err2Label",
        {QStringLiteral("Сброс процессора 2"), QStringLiteral("Ошибка в работе индикатора"),
         QStringLiteral("Ошибка записи/чтения данных флэш"), QStringLiteral("Ошибка внутренней передачи данных"),
         QStringLiteral("Срабатывание уставки или ТС, ТУ"), QStringLiteral("Ошибка межпроцессорного обмена"),
         QStringLiteral("Чтение кривой активно"), QStringLiteral("Запись кривой остановлена")});
}

void processorState(MeasurementDisplay &d, const MeasurementRecord &r, const SensorType &t) {
    processorCaptions(d, t);
    auto err = [&d](int n, Lamp l) { d.lamps[QStringLiteral("ErrN%1").arg(n)] = l; };
    auto err2 = [&d](int n, Lamp l) { d.lamps[QStringLiteral("Err2N%1").arg(n)] = l; };
    const uint8_t model = t.ModelNumber;
    // Model 3 has a single error byte: bit 0 drives the first lamp as an alarm and bits 1–4 drive
    // lamps 2–5 as faults. The remaining lamps and all second-processor lamps stay unlit.
    if (model == 3) {
        const uint8_t e = r.u8(rec::DeviceError);
        err(1, lamp(bit(e, 0), Lamp::Alarm));
        for (int i = 2; i <= 5; ++i) err(i, lamp(bit(e, i - 1), Lamp::Fault));
        for (int i = 6; i <= 8; ++i) err(i, Lamp::Unlit);
        for (int i = 1; i <= 8; ++i) err2(i, Lamp::Unlit);
    } else if (model == 4 || model == 0x17 || model == 0x18) {
        const uint8_t p1 = r.u8(rec::Processor1), p2 = r.u8(rec::Processor2);
        err(1, lamp(bit(p1, 0), Lamp::Alarm));
        for (int i = 2; i <= 8; ++i) err(i, lamp(bit(p1, i - 1), Lamp::Fault));
        err2(1, lamp(bit(p2, 0), Lamp::Alarm));
        err2(2, lamp(bit(p2, 1), Lamp::Fault));
        err2(3, lamp(bit(p2, 2), Lamp::Fault));
        // Model 4 leaves four second-processor lamps unlit, and lamp 6 depends on software version
        // 8 or later. Models 0x17 and 0x18 use bits 3–7, with several of them shown as states
        // rather than faults.
        if (model == 4) {
            err2(4, Lamp::Unlit);
            err2(5, lamp(bit(p2, 4), Lamp::Fault));
            err2(6, t.SoftVersion >= 8 ? lamp(bit(p2, 5), Lamp::Fault) : Lamp::Unlit);
            err2(7, Lamp::Unlit);
            err2(8, Lamp::Unlit);
        } else {
            err2(4, lamp(bit(p2, 3), Lamp::Fault));
            err2(5, lamp(bit(p2, 4), Lamp::State));
            err2(6, lamp(bit(p2, 5), model == 0x17 ? Lamp::Fault : Lamp::State));
            err2(7, lamp(bit(p2, 6), Lamp::State));
            err2(8, lamp(bit(p2, 7), Lamp::State));
        }
    }
    d.texts["LabelSN"] = QString::number(t.SerialNumber);
    // The model is shown as the 4-digit hex Model, a dash and the 2-digit hex ModelNumber.
    d.texts["LabelModel"] = hex4(t.Model) + u'-' + hex2(t.ModelNumber);
    d.texts["LabelVer"] = QStringLiteral("%1.%2").arg(t.Version).arg(t.Revision);
}

void network(MeasurementDisplay &d, const MeasurementRecord &r, const SensorType &t) {
    const NetworkTotals n = networkTotals(r);
    d.texts["PowerFactor"] = totalText(n.powerFactor);
    d.texts["ActivePower"] = totalText(n.active);
    d.texts["ReactivePower"] = totalText(n.reactive);
    d.texts["GrossPower"] = totalText(n.gross);
    d.texts["NetHZ"] = frequencyText(r.u16(rec::FreqState), frequencyModel(t));
    d.texts["PhaseAmount"] = QString::number(t.CountPhase);
}

void other(MeasurementDisplay &d, const MeasurementRecord &r, const SensorType &t) {
    d.texts["summPowerActive"] = activePowerText(r.i16(rec::Reply13));
    d.texts["summPowerReactive"] = reactivePowerText(r.i16(rec::Reply13 + 2));
    // This frequency is converted with the sensor's ModelNumber directly, not through
    // frequencyModel as on the other pages.
    d.texts["fix2Frequency"] = frequencyText(r.u16(rec::Reply14), t.ModelNumber);
    const uint8_t tu = r.u8(rec::Reply14 + 2), tc = r.u8(rec::Reply14 + 3);
    if (Is5309Model18(&t, 0)) {
        d.texts["fix2TU"] = bitsMsbFirst(tu);
        d.texts["fix2TC"] = bitsMsbFirst(tc);
    } else {
        // Other models show the low 4 output bits and the 6 input bits from bit 2 upward.
        d.texts["fix2TU"] = bitsLsbFirst(tu, 4);
        d.texts["fix2TC"] = bitsLsbFirst(tc >> 2, 6);
    }
}

}  // namespace

// The page fillers run in this fixed order into one display. When two fillers set the same name,
// the later one's value is kept.
MeasurementDisplay measurementDisplay(const MeasurementRecord &record, const SensorType &identity,
                                      const QDateTime &now) {
    MeasurementDisplay d;
    other(d, record, identity);
    phases(d, record);
    energy(d, record, identity);
    fixedData(d, record, identity, now);
    indicators(d, record, identity);
    setpoints(d, record, identity);
    processorState(d, record, identity);
    network(d, record, identity);
    return d;
}

MeasurementDisplay clearedDisplay() {
    // The names of every value text, indicator and box come from a reading
    // of the widest kind: its values become blank, its lamps unlit.
    SensorType t{};
    // ModelNumber 0x17 with exactly four outputs gives the small panel's fourth output lamps and
    // the 0x17 captions. The empty record makes every value zero.
    t.ModelNumber = 0x17;
    t.CountTU = 4;
    const MeasurementDisplay full = measurementDisplay(MeasurementRecord{}, t);
    MeasurementDisplay d;
    static const QStringList captions = {"L_AN1", "L_AN2", "LA_N1X", "LA_N2X"};
    for (auto it = full.texts.cbegin(); it != full.texts.cend(); ++it) {
        const QString &name = it.key();
        // Captions are skipped so that clearing the pages blanks only values and keeps labels such
        // as setpoint and error captions.
        if (name.startsWith("tsLabel") || name.startsWith("ErrLabel") || name.startsWith("Err2Label") ||
            captions.contains(name))
            continue;
        d.texts[name] = QString();
    }
    // The eight-output panel's names do not appear in a four-output display, so they are added
    // here by hand.
    for (const char *name : {"TUCount1", "TUCount2"}) d.texts[name] = QString();
    for (auto it = full.lamps.cbegin(); it != full.lamps.cend(); ++it) d.lamps[it.key()] = Lamp::Unlit;
    for (int i = 1; i <= 8; ++i) {
        for (const QString &n : {QStringLiteral("TU%1"), QStringLiteral("TULATCH%1"), QStringLiteral("TC%1")})
            d.lamps[n.arg(i)] = Lamp::Unlit;
    }
    for (const char *name : {"ActiveSetting", "FreqOut"}) d.lamps[name] = Lamp::Unlit;
    // Only texts, lamps and checks are copied from `full`. Its visible and enabled flags are not
    // carried over.
    for (const char *name : kSetpointBoxes) d.checks[name] = false;
    return d;
}

MeasurementDisplay initialCaptions() {
    MeasurementDisplay d;
    // Before any reading, ErrLabel1–8 get these captions and every Err2Label is blank.
    const QStringList p1 = {QStringLiteral("Сброс процессора"),    QStringLiteral("Ошибка CRC уставок"),
                            QStringLiteral("Ощибка СRC данных"),   QStringLiteral("Ошибка кадровой синхронизации"),
                            QStringLiteral("Переполнение буфера"), QStringLiteral("Не используется"),
                            QStringLiteral("Не используется"),     QStringLiteral("Не используется")};
    for (int i = 0; i < 8; ++i) {
        d.texts[QStringLiteral("ErrLabel%1").arg(i + 1)] = p1[i];
        d.texts[QStringLiteral("Err2Label%1").arg(i + 1)] = QString();
    }
    return d;
}

}  // namespace pw
