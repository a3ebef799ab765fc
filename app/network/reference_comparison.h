// The reference comparison without widgets: the order of the two devices
// (the higher address is the reference), the label names of the three
// blocks, and the texts of one reading of both devices (mask 0x38: the
// integrated values of phases A, B and C), the device under test as a
// percentage of the reference.
//
// Any thread (pure functions).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "shell/discovery/device_discovery.h"

namespace pw::net {

// The groups read: phases A, B and C integrated (groups 4, 5 and 6).
inline constexpr uint16_t kComparisonMask = 0x38;
// Current, voltage, active and reactive power codes per phase.
inline constexpr uint32_t kComparisonBytes = 24;
using ComparisonReading = std::array<uint8_t, kComparisonBytes>;

// Device 1 is the reference: when the first record's address is lower than
// the second's, the two change places.
void orderPair(FoundDevice &first, FoundDevice &second);

// "0x%X %s SN %d": address, name, serial.
QString deviceHeading(const FoundDevice &d);

// The value labels of one block, phase by phase and row by row ("ACurrent",
// "AVoltage", "APowerActive", "APowerReactive", "BCurrent", ...) with the
// suffix "1" (reference), "2" (device under test) or "" (percentages).
QStringList comparisonLabels(const QString &suffix);

// The text of every label of the three blocks for one reading of each
// device. A percentage is "%3.1f" of value 2 × 100 / value 1, or two
// blanks when the reference value is 0.
QHash<QString, QString> comparisonTexts(const ComparisonReading &reference, const ComparisonReading &tested);

}  // namespace pw::net
