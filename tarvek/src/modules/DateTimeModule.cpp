/*
 * Creates date-times and time spans as 64-bit tick counts and registers the members that programs
 * use on them. Calls from programs reach small adapter functions that take the module first and
 * pass on to its methods. Those check the ranges of their parts before they compute with them, so
 * a bad part ends in an error and not in a shifted date. Longer forms build on shorter ones:
 * dateTime adds seconds to the result of date, and the spans come down to spanOf.
 */
#include "modules/DateTimeModule.h"

#include <cstdlib>

#include "kernel/KernelError.h"
#include "modules/LocalClock.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

using namespace datetime;

namespace {

// The day number of 1970-01-01, where the clock counts from.
constexpr int64_t kEpochDay = 2440588;

// A tick is one microsecond, so the clock reading is added unscaled: reading 0 gives the first
// tick of day 2440588.
int64_t ticksOfClock(int64_t microsecondsSinceEpoch) { return kEpochDay * kTicksPerDay + microsecondsSinceEpoch; }

// Signed overflow is undefined in C++, so the product is tested by the builtin, which returns true
// when the result does not fit in 64 bits.
int64_t checkedProduct(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) throwOutOfRange();
    return r;
}

}  // namespace

DateTimeModule::DateTimeModule(VirtualMachine& machine) : VModule(machine, "datetime") {
    // The span type comes first because the constructor of the date-time type takes it.
    timeSpan_ = new TTimeSpan(*this);
    dateTime_ = new TDateTime(*this, timeSpan_.get());
}

DateTimeModule::~DateTimeModule() = default;

VDateTime* DateTimeModule::now() { return new VDateTime(dateTime_.get(), ticksOfClock(localMicrosecondsSinceEpoch())); }

VDateTime* DateTimeModule::utcNow() {
    return new VDateTime(dateTime_.get(), ticksOfClock(utcMicrosecondsSinceEpoch()));
}

VDateTime* DateTimeModule::today() {
    // The clock is read once, so the time of day taken off belongs to the same moment; two
    // readings around midnight could differ by a day.
    int64_t t = ticksOfClock(localMicrosecondsSinceEpoch());
    return new VDateTime(dateTime_.get(), t - timeOfDay(t));
}

bool DateTimeModule::isLeapYear(uint16_t year) {
    checkYear(year);
    // The namespace is needed: an unqualified name would find this method itself.
    return datetime::isLeapYear(year);
}

VDateTime* DateTimeModule::date(uint16_t year, uint16_t month, uint16_t day) {
    if (day < 1 || day > 31) throw KernelError(QZ_ERROR_MODELER, "The specified day does not exist");
    if (month < 1 || month > 12) throw KernelError(QZ_ERROR_MODELER, "The specified month is invalid");
    if (year < kFirstYear || year > kLastYear) {
        throw KernelError(QZ_ERROR_MODELER, "The specified year is out of the supported range");
    }
    // Month and year are known to be valid here, so daysInMonth gets good input. 2023-02-30 passes
    // the three checks above and fails here, with the same message as day 32.
    if (day > daysInMonth(year, month)) throw KernelError(QZ_ERROR_MODELER, "The specified day does not exist");
    return new VDateTime(dateTime_.get(), dayNumber(year, month, day) * kTicksPerDay);
}

VDateTime* DateTimeModule::dateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                                    uint16_t second) {
    // The parts are unsigned, so only upper bounds need a test. They come before the date, so a
    // call with a bad hour and a bad day reports the hour.
    if (hour > 23) throw KernelError(QZ_ERROR_MODELER, "Hour is out of the range [0, 23]");
    if (minute > 59) throw KernelError(QZ_ERROR_MODELER, "Minute is out of the range [0, 59]");
    if (second > 60) throw KernelError(QZ_ERROR_MODELER, "Second is out of the range [0, 60]");
    AutoRef<VDateTime> midnight(date(year, month, day));
    // 23:59:60 gives 82800 + 3540 + 60 = 86400 seconds, a full day, which is how a second of 60
    // lands on the next midnight.
    int64_t seconds = int64_t{hour} * 3600 + minute * 60 + second;
    return new VDateTime(dateTime_.get(), midnight->ticks() + seconds * kTicksPerSecond);
}

// The parts are summed as absolute values and the sign is put on at the end: hours -1 and minutes
// 30 give 3600 + 1800 = 5400 seconds, negated, so minus an hour and a half and not minus half an
// hour.
VTimeSpan* DateTimeModule::spanOf(int64_t hours, int64_t minutes, int64_t seconds) {
    bool negative = hours < 0 || minutes < 0 || seconds < 0;
    // Minutes times 60 needs no check, because the callers pass minutes that began as 32-bit
    // values.
    int64_t total = plainSum(plainSum(checkedProduct(std::llabs(hours), 3600), std::llabs(minutes) * 60),
                             std::llabs(seconds));
    // This product can overflow for large day counts: 64 bits hold about 9.22e12 seconds of
    // microsecond ticks, some 106 million days, while a 32-bit day count goes past two billion.
    int64_t ticks = checkedProduct(total, kTicksPerSecond);
    return new VTimeSpan(timeSpan_.get(), negative ? -ticks : ticks);
}

VTimeSpan* DateTimeModule::span(int32_t hours, int32_t minutes, int32_t seconds) {
    return spanOf(hours, minutes, seconds);
}

VTimeSpan* DateTimeModule::span(int32_t days, int32_t hours, int32_t minutes, int32_t seconds) {
    // 24 days + hours in 64 bits: beyond the 32-bit range for large days.
    return spanOf(int64_t{days} * 24 + hours, minutes, seconds);
}

VTimeSpan* DateTimeModule::span(int32_t days, int32_t hours, int32_t minutes, int32_t seconds,
                                int32_t milliseconds) {
    AutoRef<VTimeSpan> base(span(days, hours, minutes, seconds));
    // The milliseconds are added after the sign is settled: 1 second and -500 milliseconds give
    // 1000000 - 500000 = 500000 ticks, half a second. Widening to 64 bits first keeps the product
    // by 1000 from overflowing.
    return new VTimeSpan(timeSpan_.get(), plainSum(base->ticks(), int64_t{milliseconds} * 1000));
}

namespace {

// Each adapter has a name of its own, so its address can be taken without a cast; the address of
// the overloaded span method would be ambiguous.
VDateTime* nowOf(DateTimeModule* m) { return m->now(); }
VDateTime* utcNowOf(DateTimeModule* m) { return m->utcNow(); }
VDateTime* todayOf(DateTimeModule* m) { return m->today(); }
bool isLeapYearOf(DateTimeModule* m, uint16_t y) { return m->isLeapYear(y); }
VDateTime* dateOf(DateTimeModule* m, uint16_t y, uint16_t mo, uint16_t d) { return m->date(y, mo, d); }
VDateTime* dateTimeOf(DateTimeModule* m, uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
    return m->dateTime(y, mo, d, h, mi, s);
}
VTimeSpan* span3(DateTimeModule* m, int32_t h, int32_t mi, int32_t s) { return m->span(h, mi, s); }
VTimeSpan* span4(DateTimeModule* m, int32_t d, int32_t h, int32_t mi, int32_t s) { return m->span(d, h, mi, s); }
VTimeSpan* span5(DateTimeModule* m, int32_t d, int32_t h, int32_t mi, int32_t s, int32_t ms) {
    return m->span(d, h, mi, s, ms);
}

}  // namespace

void DateTimeModule::registerNatives() {
    Type* stringType = registry().stringType();
    NativeTableBuilder module(*this);
    module.mapType<VString>(stringType).mapType<VTimeSpan>(timeSpan_.get()).mapType<VDateTime>(dateTime_.get());
    module.method("now", &nowOf).method("utcNow", &utcNowOf).method("today", &todayOf);
    module.method("isLeapYear", &isLeapYearOf);
    // Programs see one name for both forms: three parts give midnight, six parts go to dateTime.
    module.overloads<DateTimeModule>("date").overload(&dateOf).overload(&dateTimeOf).end();
    module.overloads<DateTimeModule>("span").overload(&span3).overload(&span4).overload(&span5).end();

    NativeTableBuilder(*dateTime_)
        .mapType<VString>(stringType)
        .mapType<VTimeSpan>(timeSpan_.get())
        .field("date", &VDateTime::date)
        .field("year", &VDateTime::year)
        .field("month", &VDateTime::month)
        .field("day", &VDateTime::day)
        .field("dayOfWeek", &VDateTime::dayOfWeek)
        .field("dayOfYear", &VDateTime::dayOfYear)
        .field("hour", &VDateTime::hour)
        .field("minute", &VDateTime::minute)
        .field("second", &VDateTime::second)
        .field("millisecond", &VDateTime::millisecond)
        .method("add", &VDateTime::add)
        .method("addYears", &VDateTime::addYears)
        .method("addMonths", &VDateTime::addMonths)
        .method("addDays", &VDateTime::addDays)
        .method("addHours", &VDateTime::addHours)
        .method("addMinutes", &VDateTime::addMinutes)
        .method("addSeconds", &VDateTime::addSeconds)
        .method("addMilliseconds", &VDateTime::addMilliseconds)
        .method("format", &VDateTime::format);

    NativeTableBuilder(*timeSpan_)
        .mapType<VTimeSpan>(timeSpan_.get())
        .field("days", &VTimeSpan::days)
        .field("hours", &VTimeSpan::hours)
        .field("minutes", &VTimeSpan::minutes)
        .field("seconds", &VTimeSpan::seconds)
        .field("milliseconds", &VTimeSpan::milliseconds)
        .field("totalDays", &VTimeSpan::totalDays)
        .field("totalHours", &VTimeSpan::totalHours)
        .field("totalMinutes", &VTimeSpan::totalMinutes)
        .field("totalSeconds", &VTimeSpan::totalSeconds)
        .field("totalMilliseconds", &VTimeSpan::totalMilliseconds)
        .method("add", &VTimeSpan::add)
        .method("addDays", &VTimeSpan::addDays)
        .method("addHours", &VTimeSpan::addHours)
        .method("addMinutes", &VTimeSpan::addMinutes)
        .method("addSeconds", &VTimeSpan::addSeconds)
        .method("addMilliseconds", &VTimeSpan::addMilliseconds);
}

}  // namespace tarvek::qzp
