// The device clock (set, read, the power-on and power-off times) and its
// season switching record. Clock forms convert without any time zone:
// see xSensorTimeSysTime.
#include "command.h"
#include "settings.h"

using namespace io5309;
using namespace io5309::transducer;

namespace {

// Byte 0 of the clock read: which time the device reports.
constexpr uint8_t kCurrentTime = 0;
constexpr uint8_t kPowerOnTime = 1;
constexpr uint8_t kPowerOffTime = 2;

// The reply is nine bytes, but only the first eight are decoded.
constexpr uint32_t kClockReplySize = 9;  // a SensorTime and one more byte
// Six bytes: month, week and hour for summer, then the same for winter.
constexpr uint32_t kSeasonSize = 6;

// xSetDLLConfig selector of the exchange pause.
constexpr int32_t kExchangePauseSelector = 0;

int readClock(PortHandle canal, uint16_t address, uint8_t which, SysTime *calendar) {
    if (!havePointer(calendar)) return 0;
    uint8_t reply[kClockReplySize] = {};
    // Params(which) puts the selector in byte 0. kCurrentTime, kPowerOnTime or kPowerOffTime
    // choose which stored time the device returns.
    if (!ask(canal, address, IO5309_CMD_GET_TIME, Params(which), reply, sizeof reply)) return 0;
    // The reply bytes are taken in SensorTime field order before the conversion to SysTime.
    const SensorTime device = {reply[0], reply[1], reply[2], reply[3], reply[4], reply[5], reply[6], reply[7]};
    xSensorTimeSysTime(&device, calendar);
    return 1;
}

}  // namespace

extern "C" int ipcSetTime(PortHandle canal, uint16_t address, const SysTime *calendar) {
    if (!havePointer(calendar)) return 0;
    SensorTime device;
    xSysTimeSensorTime(calendar, &device);
    // Bytes 0 to 7 carry the clock in SensorTime order, year first and day of week last.
    const Params params = Params(device.Year)
                              .byte(1, device.Month)
                              .byte(2, device.Day)
                              .byte(3, device.Hour)
                              .byte(4, device.Minute)
                              .byte(5, device.Second)
                              .byte(6, device.Fraction)
                              .byte(7, device.DayOfWeek);
    // A clock set must not be held back by the exchange pause.
    int32_t previousPause = static_cast<int32_t>(exchangePause());
    // The pause is zeroed through the same xSetDLLConfig path the application uses, and restored
    // whether or not the send succeeded. A negative stored pause comes back as 0, because
    // exchangePause clamps it.
    int32_t noPause = 0;
    xSetDLLConfig(kExchangePauseSelector, &noPause);
    // The clock set uses send, not sendWrite, so it goes without the access opening.
    const int result = send(canal, address, IO5309_CMD_SET_TIME, params);
    xSetDLLConfig(kExchangePauseSelector, &previousPause);
    return result;
}

extern "C" int ipcGetTimeCurrent(PortHandle canal, uint16_t address, SysTime *calendar) {
    return readClock(canal, address, kCurrentTime, calendar);
}

extern "C" int ipcGetTimePowerON(PortHandle canal, uint16_t address, SysTime *calendar) {
    return readClock(canal, address, kPowerOnTime, calendar);
}

extern "C" int ipcGetTimePowerOFF(PortHandle canal, uint16_t address, SysTime *calendar) {
    return readClock(canal, address, kPowerOffTime, calendar);
}

extern "C" int ipcSetSeason(PortHandle canal, uint16_t address, const SensorSeason *season) {
    if (!havePointer(season)) return 0;
    // Summer fields fill bytes 0 to 2 and winter fields bytes 3 to 5, the same order ipcGetSeason
    // unpacks.
    const Params params = Params(season->SummerMonth)
                              .byte(1, season->SummerWeek)
                              .byte(2, season->SummerHour)
                              .byte(3, season->WinterMonth)
                              .byte(4, season->WinterWeek)
                              .byte(5, season->WinterHour);
    return sendWrite(canal, address, IO5309_CMD_SET_SEASON, params);
}

extern "C" int ipcGetSeason(PortHandle canal, uint16_t address, SensorSeason *season) {
    if (!havePointer(season)) return 0;
    uint8_t reply[kSeasonSize] = {};
    if (!ask(canal, address, IO5309_CMD_GET_SEASON, Params(), reply, sizeof reply)) return 0;
    *season = {reply[0], reply[1], reply[2], reply[3], reply[4], reply[5]};
    return 1;
}
