/*
 * io5309_decode.h - measurement decoding and conversions of libio5309.
 *
 * Pure functions: none of them touches a canal or the error code.
 *
 * The transducer sends its measurements as scaled integers packed in
 * groups chosen by a 16-bit data mask, keeps its clock in an 8-byte form
 * of its own and describes itself by a model code (ModelNumber of
 * SensorType). This header gives the reply sizes of a mask, the scaling
 * of every quantity into physical units and back, the decoding of a whole
 * masked reply, the clock and season forms, the curve scaling and the
 * small tables of model codes, speed codes and curve frame types.
 *
 * Raw replies are taken as bytes exactly as they came off the wire
 * (little-endian); decoded results are native values.
 */
#ifndef IO5309_DECODE_H
#define IO5309_DECODE_H

#include "io5309_core.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Records                                                             */
/* ------------------------------------------------------------------ */

#pragma pack(push, 1)

/* Decoded identity of a device (32 bytes). The transducer branch is filled
 * from the 10-byte identity reply; modules fill the same record their own
 * way. Field names are those the program displays. */
typedef struct SensorType {
    uint16_t Model;      /* device type code (0x5309 for the transducer) */
    uint8_t ModelNumber; /* model code: 3, 4, 0x17 ("-17"), 0x18 ("-18"), ... */
    uint8_t SubModType;  /* modification */
    uint8_t SoftVersion; /* software version */
    uint8_t Revision;    /* supply kind 1..3 */
    uint8_t Version;     /* input range kind 1..6 */
    uint8_t AnalogKind;  /* analog input kind 0..7 */
    uint8_t CurveIsYes;  /* 1 when the device keeps curves */
    uint16_t SerialNumber;
    uint8_t InputVoltage;  /* nominal input voltage, V: 60, 100 or 220 */
    uint8_t InputCurrent;  /* nominal input current, A: 1, 5 or 20 */
    uint8_t AnalogCurrent; /* analog input range, mA: 5, 20 or 0 */
    uint8_t PowerVoltage;  /* supply voltage, V: 220, 100, 24 or 0 */
    uint8_t StatusCount;   /* number of status items */
    uint8_t StatusSize;    /* bytes of the whole status */
    uint8_t StatusType;    /* status layout 1..3, 0 = none */
    uint8_t CountPhase;
    uint8_t CountProc;
    uint8_t CountTC; /* telesignal inputs */
    uint8_t CountTU; /* telecontrol outputs */
    uint8_t CountAI; /* analog inputs */
    uint8_t SupplyConstant;
    uint16_t ImpKWh; /* pulses per kWh */
    uint8_t Reserved[6];
} SensorType;

/* The transducer's own clock form (8 bytes). */
typedef struct SensorTime {
    uint8_t Year;  /* year - 2000 */
    uint8_t Month; /* 1..12 */
    uint8_t Day;
    uint8_t Hour;
    uint8_t Minute;
    uint8_t Second;
    uint8_t Fraction;  /* 1/256 s */
    uint8_t DayOfWeek; /* 1..7, 7 = Sunday */
} SensorTime;

/* Calendar record (16 bytes). */
typedef struct SysTime {
    uint16_t Year;
    uint16_t Month;     /* 1..12 */
    uint16_t DayOfWeek; /* 0 = Sunday .. 6 */
    uint16_t Day;
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
    uint16_t Milliseconds;
} SysTime;

/* Season transitions of the transducer (6 bytes). Week: 1..4 the first to
 * fourth Sunday of the month, 5 the last one. A summer month of 0 means
 * the transducer makes no transitions. */
typedef struct SensorSeason {
    uint8_t SummerMonth;
    uint8_t SummerWeek;
    uint8_t SummerHour;
    uint8_t WinterMonth;
    uint8_t WinterWeek;
    uint8_t WinterHour;
} SensorSeason;

/* Time-zone rules of the computer (44 bytes). The transition dates use the
 * week-of-month convention: Month, Day = week 1..5 (5 = last), DayOfWeek,
 * Hour, Minute; Year 0 means "every year". Biases in minutes, UTC = local
 * time + Bias (+ StandardBias or DaylightBias). */
typedef struct TimeZoneRules {
    int32_t Bias;
    SysTime StandardDate; /* winter time begins */
    int32_t StandardBias;
    SysTime DaylightDate; /* summer time begins */
    int32_t DaylightBias;
} TimeZoneRules;

/* One decoded curve sample: currents in A, then voltages in V. */
typedef struct RealCurveSample {
    float CurrentA;
    float CurrentB;
    float CurrentC;
    float VoltageA;
    float VoltageB;
    float VoltageC;
} RealCurveSample;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(SensorType) == 32, "SensorType is 32 bytes");
static_assert(sizeof(SensorTime) == 8, "SensorTime is 8 bytes");
static_assert(sizeof(SysTime) == 16, "SysTime is 16 bytes");
static_assert(sizeof(SensorSeason) == 6, "SensorSeason is 6 bytes");
static_assert(sizeof(TimeZoneRules) == 44, "TimeZoneRules is 44 bytes");
static_assert(sizeof(RealCurveSample) == 24, "RealCurveSample is 24 bytes");
#else
_Static_assert(sizeof(SensorType) == 32, "SensorType is 32 bytes");
_Static_assert(sizeof(SensorTime) == 8, "SensorTime is 8 bytes");
_Static_assert(sizeof(SysTime) == 16, "SysTime is 16 bytes");
_Static_assert(sizeof(SensorSeason) == 6, "SensorSeason is 6 bytes");
_Static_assert(sizeof(TimeZoneRules) == 44, "TimeZoneRules is 44 bytes");
_Static_assert(sizeof(RealCurveSample) == 24, "RealCurveSample is 24 bytes");
#endif

/* Raw curve sample on the wire: six i16, voltage A, current A, voltage B,
 * current B, voltage C, current C. */
#define IO5309_CURVE_SAMPLE_SIZE 12u

/* Seconds from 1970-01-01 to 2000-01-01 (the device counts from 2000). */
#define IO5309_SECONDS_1970_TO_2000 946684800LL

/* ------------------------------------------------------------------ */
/* Data mask                                                           */
/* ------------------------------------------------------------------ */

/* Data mask bits; groups follow one another in the reply in this order. */
enum {
    DATA_MASK_PHASE1 = 0x0001, /* phase groups 1..6: reply 8, decoded 16 each */
    DATA_MASK_PHASE2 = 0x0002,
    DATA_MASK_PHASE3 = 0x0004,
    DATA_MASK_PHASE4 = 0x0008,
    DATA_MASK_PHASE5 = 0x0010,
    DATA_MASK_PHASE6 = 0x0020,
    DATA_MASK_ENERGY = 0x0040,     /* 24, copied */
    DATA_MASK_FREQ_STATE = 0x0080, /* 10 -> 14 */
    DATA_MASK_FIXED = 0x0100,      /* 44 -> 68 */
    DATA_MASK_ANALOG = 0x0200,     /* 2 -> 4 */
    DATA_MASK_TIME = 0x0400,       /* 4 -> 16 (SysTime) */
    DATA_MASK_REPLY11 = 0x0800,    /* 2, not decoded */
    DATA_MASK_STATUS = 0x1000,     /* read on its own; length from the status type */
    DATA_MASK_REPLY13 = 0x2000,    /* 4, not decoded */
    DATA_MASK_REPLY14 = 0x4000     /* 4, not decoded */
};

/* 1 when the mask is exactly one group bit (one of bits 0..14), else 0. */
IO5309_API int datCheckDataMask(uint16_t mask);

/* Reply bytes the device sends for the mask. Bit 12 (status) and the
 * undefined bit 15 add nothing. */
IO5309_API uint32_t datGetDataSize(uint16_t mask);

/* Bytes of the decoded record that datGetTrueData writes for the mask. */
IO5309_API uint32_t datGetRealDataSize(uint16_t mask);

/* Decodes a masked reply (datGetDataSize(mask) bytes) into `decoded`, which
 * must hold datGetRealDataSize(mask) bytes. Groups of bits 0..10 are decoded
 * in ascending order, each at the position following the previous one
 * (decoded values are therefore not aligned); bits 11..14 are left unread.
 * Phase group: four f32 (current A, voltage V, active and reactive power).
 * Frequency and state: f32 frequency (datGetTrueFreq with modelCode), the
 * five state bytes, f32 analog input current, the device error byte.
 * Fixed data: u32 fixing time, three phase groups, four u32. Device time:
 * a SysTime of the seconds since 2000, taken as UTC. */
IO5309_API void datGetTrueData(void *decoded, const void *reply, uint16_t mask, uint32_t modelCode);

/* ------------------------------------------------------------------ */
/* Scaling of single values                                            */
/* ------------------------------------------------------------------ */

/* Current in A: low 16 bits of code (unsigned) x 0.001. */
IO5309_API float datGetTrueCurrent(uint32_t code);
/* Voltage in V: low 16 bits of code (unsigned) x 0.1. */
IO5309_API float datGetTrueVoltage(uint32_t code);
/* Active power: code x 0.1. */
IO5309_API float datGetTruePowerActive(int32_t code);
/* Reactive power: code x 0.1. */
IO5309_API float datGetTruePowerReactive(int32_t code);
/* Power of a journal record: code x 0.1. */
IO5309_API float datGetTrueMagazinePower(uint32_t code);

/* Frequency in Hz from the low 16 bits of code: 0 for code 0;
 * 2457600 / code for models 0, 3, 4, 0x17; code x 0.001 for model 0x18;
 * 0 for any other model. */
IO5309_API float datGetTrueFreq(uint32_t code, uint32_t modelCode);

/* Analog input current in mA from the low 16 bits of code. analogType is
 * the AnalogCurrent of SensorType (0, 5 or 20). Model 0x17 with type 5 or
 * 20 uses that range's factor; model 0x17 with another non-zero type gives
 * 0; otherwise models 0, 3, 4 scale by 0.005442745582123411 and all other
 * models give 0. */
IO5309_API float datGetTrueAnalogCurrent(uint32_t code, uint32_t modelCode, uint32_t analogType);

/* The inverse scalings: physical value -> device code, truncated toward
 * zero. A value that is a whole code up to the precision of an f32 (1.234 A
 * stored as 1.2339999...) gives that code. Values beyond the int32 range
 * saturate; NaN gives 0. */
IO5309_API int32_t datGetUnRealCurrent(float amperes); /* x 1000 */
IO5309_API int32_t datGetUnRealVoltage(float volts);   /* x 10 */
IO5309_API int32_t datGetUnRealPower(float power);     /* x 10 */
/* Inverse of datGetTrueAnalogCurrent: model 0x17 with type 5: x 182.7 x 4,
 * type 20: x 45.674 x 4, another non-zero type: 0; otherwise models 0, 3,
 * 4: x 183.7308, model 0x17: x 1000, other models 0. */
IO5309_API int32_t datGetUnRealAnalogCurrent(float milliamperes, uint32_t modelCode, uint32_t analogType);

/* Power factor from the codes of one phase group: (power x 0.1) / (I x U)
 * with I and U scaled as above; 0 when I x U is 0. */
IO5309_API float datGetCosFi(uint16_t currentCode, uint16_t voltageCode, int16_t activePowerCode);
/* Power factor from scaled values: power / (current x voltage); 0 when
 * current x voltage is 0. */
IO5309_API float datGetCosFi2(float current, float voltage, float activePower);

/* ------------------------------------------------------------------ */
/* Curves                                                              */
/* ------------------------------------------------------------------ */

/* Curve current in A: code x sqrt(2) x (2 x InputCurrent) / 32768; for
 * model 0x18 the code itself. */
IO5309_API float datGetTrueCurrentForCurve(int16_t code, const SensorType *type);
/* Curve voltage in V: code x sqrt(2) x (1.22 x InputVoltage) / 512; for
 * model 0x18 the code itself. */
IO5309_API float datGetTrueVoltageForCurve(int16_t code, const SensorType *type);
/* Range of a curve value: 2 when bit 15 of code is set, else 1. */
IO5309_API uint32_t datGetRangeForCurveValue(uint32_t code);

/* Decode `count` raw curve samples (IO5309_CURVE_SAMPLE_SIZE bytes each)
 * into `real`, which must hold `count` records. The two differ only in the
 * order of their arguments. */
IO5309_API void xSensorCurveRealCurve(const uint8_t *samples, RealCurveSample *real, const SensorType *type,
                                      uint32_t count);
IO5309_API void xSensorCrashCurveRealCrashCurve(const uint8_t *samples, RealCurveSample *real, uint32_t count,
                                                const SensorType *type);

/* ------------------------------------------------------------------ */
/* Clock and seasons                                                   */
/* ------------------------------------------------------------------ */

/* Device clock -> calendar record: year + 2000, milliseconds = fraction x
 * 3.90625 truncated, day of week 7 (Sunday) becomes 0. */
IO5309_API void xSensorTimeSysTime(const SensorTime *device, SysTime *calendar);

/* Calendar record -> device clock: year - 2000 (low 8 bits), fraction =
 * milliseconds x 0.256 truncated, day of week 0 (Sunday) becomes 7. */
IO5309_API void xSysTimeSensorTime(const SysTime *calendar, SensorTime *device);

/* Seconds since 1970-01-01 -> calendar record, milliseconds 0. Mode 1:
 * the seconds are read as UTC, the form of every device time (the same
 * result in every time zone). Any other mode: the computer's local time.
 * Negative seconds count as 0; a time the C library cannot represent
 * gives an all-zero record. */
IO5309_API void xTime1970SysTime(SysTime *calendar, int64_t seconds, uint32_t mode);

/* Device clock -> seconds since 1970-01-01, the device time read as UTC
 * (the inverse of xTime1970SysTime mode 1). Returns 0 when the time
 * cannot be converted. */
IO5309_API int64_t xSensorTimeTime1970(const SensorTime *device);

/* Season record from the transition dates of the computer's zone: summer
 * from DaylightDate, winter from StandardDate (month, week, hour). */
IO5309_API void xSysSeasonSensorSeason(const TimeZoneRules *zone, SensorSeason *season);
/* The reverse: writes month, week (Day) and hour of DaylightDate and
 * StandardDate from the season record; every other field stays as it was. */
IO5309_API void xSensorSeasonSysSeason(const SensorSeason *season, TimeZoneRules *zone);

/* ------------------------------------------------------------------ */
/* Small tables                                                        */
/* ------------------------------------------------------------------ */

/* Device speed code of a baud rate: 1200 -> 5, 2400 -> 4, 4800 -> 3,
 * 9600 -> 2, 19200 -> 1, 38400 -> 17, 57600 -> 18, 115200 -> 19;
 * 0 for a rate the devices do not know. */
IO5309_API uint32_t xCOMSpeedSensorSpeed(uint32_t baud);

/* Status layout of a model code (low 8 bits): 3 -> 1; 4 and 0x17 -> 3;
 * other -> 0 (no status). */
IO5309_API uint32_t xStatusTypeFromSensorModel(uint32_t modelCode);
/* Number of status items of a status type: 10, 13, 15; 0 if unknown. */
IO5309_API uint32_t xStatusCountFromType(uint32_t statusType);
/* Bytes of status item `number` (from 1) of a status type: 2, 3 or 8;
 * 0 for an unknown type or an item the type does not have. */
IO5309_API uint32_t xStatusSizeFromNumber(uint32_t statusType, uint32_t number);
/* Bytes of the whole status of a type: 23, 30, 46; 0 if unknown. */
IO5309_API uint32_t xStatusSizeFromType(uint32_t statusType);

/* Bytes per curve value of a curve frame type: 1 -> 2, 2 -> 4, 3 -> 8;
 * 0 if unknown. */
IO5309_API uint32_t xDataSizeFromFramesType(uint32_t framesType);
/* The inverse: 2 -> 1, 4 -> 2, 8 -> 3; 0 otherwise. */
IO5309_API uint32_t xFramesTypeFromDataSize(uint32_t dataSize);

/* 1 for the journal codes that may be cleared (1, 4, 9, 10, 11, 12, 13),
 * else 0. */
IO5309_API int xCheckClearMagazine(uint32_t journalCode);

#ifdef __cplusplus
}
#endif

#endif /* IO5309_DECODE_H */
