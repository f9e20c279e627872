#pragma once

#include "modeler/VDateTime.h"
#include "modeler/VModule.h"

namespace tarvek::qzp {

// The module "datetime": now, utcNow, today, isLeapYear, date, span, and the
// fields and methods of the types "datetime" and "timespan".
class DateTimeModule : public VModule {
public:
    explicit DateTimeModule(VirtualMachine& machine);
    ~DateTimeModule() override;
    void registerNatives() override;

    Type* dateTimeType() const { return dateTime_.get(); }
    Type* timeSpanType() const { return timeSpan_.get(); }

    VDateTime* now();
    VDateTime* utcNow();
    VDateTime* today();
    // 1 for a leap year; fails outside 1400 to 10000.
    bool isLeapYear(uint16_t year);
    // The date at 00:00:00, checked day, month, year, then the month's length.
    VDateTime* date(uint16_t year, uint16_t month, uint16_t day);
    // The date plus the time of day (a second of 60 rolls over).
    VDateTime* dateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                        uint16_t second);
    // A span of hours, minutes and seconds: one negative part makes the
    // whole span negative, of the absolute values.
    VTimeSpan* span(int32_t hours, int32_t minutes, int32_t seconds);
    VTimeSpan* span(int32_t days, int32_t hours, int32_t minutes, int32_t seconds);
    // The four-part span plus the milliseconds with their own sign.
    VTimeSpan* span(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds);

private:
    // The span of hours, minutes and seconds given in 64 bits.
    VTimeSpan* spanOf(int64_t hours, int64_t minutes, int64_t seconds);

    AutoRef<Type> timeSpan_;
    AutoRef<Type> dateTime_;
};

}  // namespace tarvek::qzp
