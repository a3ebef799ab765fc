/*
 * Builds, reads and writes the 35-byte adjustment block of an IO5309 transducer and sends its
 * identity record. startValues picks start words from the identity: fixed tables for some models
 * and versions, and arithmetic on the input current and voltage for the others. It refuses any
 * block with a word wider than its field. Reading and writing go through the run wrapper over
 * ipcCmdRun: three phase commands move 10 bytes each at offsets 0, 10 and 20, then a common
 * command moves the 5 bytes at 30. writeCoefficientsChecked chains the write, a pause, a read-back
 * and a comparison, and reports each failure to the StepSink.
 */
#include "factory/coefficients.h"

#include <QDir>
#include <algorithm>
#include <cstring>

#include "io5309_protocol.h"
#include "shell/services/library_config.h"
#include "shell/services/settings.h"

namespace pw::factory {

namespace {

using Block = AdjustmentCoefficients;

// Each phase holds five 16-bit words, 10 bytes at phase * 10. The common words follow at byte 30,
// so the block spans 35 bytes.
constexpr int kPhaseBytes = 10;
constexpr int kCommonAt = 30;
constexpr int kCommonBytes = 5;
constexpr int32_t kWritePauseMs = 100;
constexpr uint32_t kHalfWaitMs = 1000;
constexpr uint32_t kReadBackWaitMs = 1200;
constexpr uint8_t kModel3 = 3;
constexpr uint8_t kModel17 = 0x17;
constexpr uint8_t kModel18 = 0x18;
// Phase writes always send both the access and unlock prefixes; the common write drops the unlock
// for model 3 only.
constexpr uint8_t kFlagsWrite = IO5309_PRE_ACCESS | IO5309_PRE_UNLOCK;
constexpr uint32_t kNibble = 15;

// One row of the "-17" table (software 10 and above): current (both
// ranges), voltage, power (both ranges), pulse count, recalculation.
struct Row17 {
    uint32_t current, voltage, power, pulseCount, recalculation;
};
// Indexed by version - 1 for versions 1 to 5; current and power each fill both of their ranges.
constexpr Row17 kRows17[] = {
    {5657, 7987, 45145, 9600, 4},    {5657, 13842, 39118, 9600, 8},   {28287, 7987, 56424, 48000, 4},
    {28287, 13842, 48897, 48000, 2}, {28287, 30453, 53787, 60928, 1},
};

// Pulse words of model 0x17 below software 10, by version.
struct Pulse {
    uint32_t count, recalculation;
};
// Unknown versions, including 0 and 8 and above, give zero pulse words, and zeros pass the range
// check at the end of startValues.
Pulse pulses17(uint8_t version) {
    switch (version) {
        case 1:
        case 2:
            return {9600, 0};
        case 3:
        case 4:
            return {48000, 0};
        case 5:
            return {60928, 2};
        case 6:
            return {42496, 14};
        case 7:
            return {56320, 5};
        default:
            return {0, 0};
    }
}

// Models below 0x17 from software 9: power word, pulse count, recalculation.
struct Late {
    uint32_t power, count, recalculation;
};
// Indexed by version - 1 for versions 1 to 5; the power word goes to both ranges of every phase.
constexpr Late kLate[] = {
    {27856, 3750, 40}, {24138, 3750, 40}, {34820, 18750, 8}, {30173, 18750, 8}, {33190, 50000, 3},
};

// Phase B from A when three phases, C from A unless single-phase.
void copyPhases(std::array<uint32_t, Block::Fields> &w, uint8_t countPhase) {
    for (int f = 0; f < Block::PhaseFields; ++f) {
        if (countPhase == 3) w[Block::phaseField(1, f)] = w[f];
        if (countPhase != 1) w[Block::phaseField(2, f)] = w[f];
    }
}

// Folds the library status into a bool: only a return of exactly 1 counts as success.
bool run(PortHandle canal, uint16_t address, uint8_t command, const uint8_t *params, uint8_t flags,
         void *reply = nullptr, uint32_t replyLength = 0) {
    return ipcCmdRun(canal, address, command, params, reply, replyLength, flags, 0) == 1;
}

}  // namespace

QString writingCoefficientsText() { return QStringLiteral("Запись коэффициентов"); }
QString readingCoefficientsText() { return QStringLiteral("Чтение коэффициентов..."); }
QString coefficientsReadFailed() { return QStringLiteral("Чтение коэффициентов не выполнено"); }
QString startValuesOutOfRange() { return QStringLiteral("Стартовые коэффициенты вне допустимых пределов"); }
QString identityNotSupportedText() { return QStringLiteral("Заданный тип датчика не поддерживается"); }
QString identityMismatchText() { return QStringLiteral("Нет адекватности записи и чтения"); }

std::optional<AdjustmentCoefficients> startValues(const SensorType &identity) {
    std::array<uint32_t, Block::Fields> w{};
    const uint8_t version = identity.Version;
    const uint8_t model = identity.ModelNumber;
    const uint8_t countPhase = identity.CountPhase;
    // The default-constructed block is returned as it stands, with no frequency word and no range
    // check.
    if (model == kModel18) return Block{};  // the "-18" has no start values
    // Every other model starts with frequency word 0x4000, which nothing below overwrites.
    w[Block::Frequency] = 0x4000;
    if (Is5309Model17Ver10(&identity, 10) == 1) {
        // Versions outside 1..5 get an all-zero row, which leaves only the frequency word set.
        const Row17 row = version >= 1 && version <= 5 ? kRows17[version - 1] : Row17{0, 0, 0, 0, 0};
        w[Block::Current1] = w[Block::Current2] = row.current;
        w[Block::Voltage] = row.voltage;
        w[Block::Power1] = w[Block::Power2] = row.power;
        w[Block::PulseCount] = row.pulseCount;
        w[Block::Recalculation] = row.recalculation;
        copyPhases(w, countPhase);
    } else {
        // Whole numbers, each division truncating; kept wide, so a word
        // that does not fit is refused instead of wrapping.
        const uint64_t in = identity.InputCurrent, un = identity.InputVoltage;
        // Example with InputCurrent 5 and InputVoltage 100: current = 5*3546 = 17730, voltage =
        // 13600, power 1 = 5*100*14500/500 = 14500, and power 2 = 5*3772/5*100/100 = 3772.
        // InputCurrent 20 gives current 70920, which is above 0xFFFF, so the final loop returns
        // nothing.
        w[Block::Current1] = static_cast<uint32_t>(in * 3546);
        w[Block::Voltage] = static_cast<uint32_t>(un * 136);
        w[Block::Power1] = static_cast<uint32_t>(in * un * 14500 / 500);
        w[Block::Current2] = static_cast<uint32_t>(in * 3546);
        w[Block::Power2] = static_cast<uint32_t>(in * 3772 / 5 * un / 100);
        copyPhases(w, countPhase);
        // This is the default pulse pair. Model 0x17 takes its pair from pulses17 by version, and
        // other models at version 5 take the second pair.
        Pulse pulse{46786, 8};
        if (model == kModel17)
            pulse = pulses17(version);
        else if (version == 5)
            pulse = {15536, 3};
        w[Block::PulseCount] = pulse.count;
        w[Block::Recalculation] = pulse.recalculation;
        // From software 9, models below 0x17 take both power ranges of all three phases, and the
        // pulse words, from kLate. This replaces what copyPhases and the pulse choice set.
        if (model < kModel17 && identity.SoftVersion >= 9 && version >= 1 && version <= 5) {
            const Late late = kLate[version - 1];
            for (int phase = 0; phase < 3; ++phase)
                w[Block::phaseField(phase, Block::Power1)] = w[Block::phaseField(phase, Block::Power2)] = late.power;
            w[Block::PulseCount] = late.count;
            w[Block::Recalculation] = late.recalculation;
            // Two phases zero B's power words and one phase zeroes C's; three phases keep all of
            // them.
            const int cleared = countPhase == 2 ? 1 : countPhase == 1 ? 2 : -1;
            if (cleared >= 0)
                w[Block::phaseField(cleared, Block::Power1)] = w[Block::phaseField(cleared, Block::Power2)] = 0;
        }
    }
    Block block;
    // Recalculation must fit 8 bits and every other word 16 bits. The first word over its limit
    // refuses the whole block; no word is ever truncated.
    for (int f = 0; f < Block::Fields; ++f) {
        const uint32_t limit = f == Block::Recalculation ? 0xFF : 0xFFFF;
        if (w[f] > limit) return std::nullopt;
        block.setField(f, w[f]);
    }
    return block;
}

// Each reply lands directly in its slice of out.bytes. After a failure the earlier slices are
// already overwritten, so out then mixes new and old bytes.
bool readCoefficients(PortHandle canal, uint16_t address, AdjustmentCoefficients &out) {
    uint8_t params[IO5309_PARAM_SIZE];
    // Built once with 0 and reused unchanged by all four read commands.
    _MakeParametrs(params, 0);
    const uint8_t commands[] = {IO5309_CMD_GET_COEFF_A, IO5309_CMD_GET_COEFF_B, IO5309_CMD_GET_COEFF_C};
    for (int phase = 0; phase < 3; ++phase)
        if (!run(canal, address, commands[phase], params, 0, out.bytes.data() + phase * kPhaseBytes, kPhaseBytes))
            return false;
    return run(canal, address, IO5309_CMD_GET_COEFF_COMMON, params, 0, out.bytes.data() + kCommonAt, kCommonBytes);
}

bool writeCoefficients(PortHandle canal, uint16_t address, const AdjustmentCoefficients &block, StepSink &sink) {
    // Holds the exchange pause for the whole sequence; the scope ends on every return.
    const ExchangePauseScope pause(kWritePauseMs);
    SensorType identity{};
    // The identity only chooses the flags of the common write. Failing to get it stops before
    // anything is written.
    if (ipcGetType(canal, address, &identity) != 1) return false;
    const uint8_t commands[] = {IO5309_CMD_SET_COEFF_A, IO5309_CMD_SET_COEFF_B, IO5309_CMD_SET_COEFF_C};
    uint8_t params[IO5309_PARAM_SIZE];
    for (int phase = 0; phase < 3; ++phase) {
        const uint8_t *words = block.bytes.data() + phase * kPhaseBytes;
        _MakeParametrs(params, IO5309_COEFF_FIRST_HALF);
        // params[0] keeps the half selector set by _MakeParametrs, and the words follow from byte
        // 1. Phase bytes 0..5 go in the first half and 6..9 in the second.
        std::memcpy(params + 1, words, 6);  // current 1, voltage, power 1
        // A false wait stops the sequence after a half that was already sent.
        if (!run(canal, address, commands[phase], params, kFlagsWrite) || !sink.wait(kHalfWaitMs)) return false;
        _MakeParametrs(params, IO5309_COEFF_SECOND_HALF);
        std::memcpy(params + 1, words + 6, 4);  // current 2, power 2
        if (!run(canal, address, commands[phase], params, kFlagsWrite) || !sink.wait(kHalfWaitMs)) return false;
    }
    _MakeParametrs(params, 0);
    // Unlike the phase halves, the 5 common bytes start at params[0], with no selector byte before
    // them.
    std::memcpy(params, block.bytes.data() + kCommonAt, kCommonBytes);
    const uint8_t flags = identity.ModelNumber == kModel3 ? IO5309_PRE_ACCESS : kFlagsWrite;
    return run(canal, address, IO5309_CMD_SET_COEFF_COMMON, params, flags);
}

bool writeCoefficientsChecked(PortHandle canal, uint16_t address, const AdjustmentCoefficients &block, StepSink &sink,
                              const QString &progressText) {
    sink.progress(progressText.isEmpty() ? writingCoefficientsText() : progressText);
    if (!writeCoefficients(canal, address, block, sink)) {
        // A write stopped on request reports nothing; any other write failure reports a single
        // message.
        if (!sink.stopRequested()) sink.error(QStringLiteral("Запись коэффициентов -  не выполнено"));
        return false;
    }
    sink.progress(QStringLiteral("Проверка записи"));
    // A failed wait returns without a message.
    if (!sink.wait(kReadBackWaitMs)) return false;
    sink.progress(readingCoefficientsText());
    AdjustmentCoefficients back;
    if (!readCoefficients(canal, address, back)) {
        sink.error(coefficientsReadFailed());
        sink.error(QStringLiteral("Чтение для проверки -  не выполнено"));
        return false;
    }
    if (back != block) {
        sink.error(QStringLiteral("Нет адекватности чтения и записи"));
        return false;
    }
    return true;
}

bool setCalibratorValue(PortHandle canal, uint16_t address, uint8_t value) {
    uint8_t params[IO5309_PARAM_SIZE];
    // Sent with the access prefix only, whereas the coefficient writes also send the unlock.
    _MakeParametrs(params, value);
    return run(canal, address, IO5309_CMD_CLOCK_CALIBRATION, params, IO5309_PRE_ACCESS);
}

QString defaultCoefficientFile() { return QDir(Settings::reportDir()).filePath(QStringLiteral("K.s")); }

bool identityInRange(const IdentityEntry &entry, int32_t maxRevA, int32_t maxRevB) {
    // Limits are clamped to 0..15, so a limit of 20 acts as 15, and a limit of 0 or below rejects
    // every entry. A zero version or revision is always rejected.
    const uint32_t a = static_cast<uint32_t>(std::clamp<int32_t>(maxRevA, 0, kNibble));
    const uint32_t b = static_cast<uint32_t>(std::clamp<int32_t>(maxRevB, 0, kNibble));
    return entry.version > 0 && entry.version <= a && entry.revision > 0 && entry.revision <= b;
}

// The bytes are serial low, serial high, then version in the high nibble with revision in the low,
// then flags (bit 0 twentyMa, bit 3 curve). Serial 0x1234, version 2, revision 3 with twentyMa
// only gives 34 12 23 01. A version above 15 loses its upper bits in the cast, which
// identityInRange keeps out.
std::array<uint8_t, 4> identityBytes(const IdentityEntry &entry) {
    return {static_cast<uint8_t>(entry.serial), static_cast<uint8_t>(entry.serial >> 8),
            static_cast<uint8_t>((entry.version << 4) | (entry.revision & 0x0F)),
            static_cast<uint8_t>((entry.twentyMa ? 1 : 0) | (entry.curve ? 0x08 : 0))};
}

bool sendIdentity(PortHandle canal, uint16_t address, const IdentityEntry &entry) {
    uint8_t params[IO5309_PARAM_SIZE];
    _MakeParametrs(params, IO5309_IDENTITY_WRITE);
    const std::array<uint8_t, 4> id = identityBytes(entry);
    std::memcpy(params + 1, id.data(), id.size());
    const uint32_t guard = IO5309_IDENTITY_GUARD;
    // params[0] is the write selector, bytes 1..4 hold the identity and bytes 5..8 the guard, low
    // byte first.
    for (int i = 0; i < 4; ++i) params[5 + i] = static_cast<uint8_t>(guard >> (8 * i));
    return run(canal, address, IO5309_CMD_SET_PASSWORD, params, IO5309_PRE_ACCESS);
}

}  // namespace pw::factory
