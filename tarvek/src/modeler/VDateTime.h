#pragma once

#include <cstdint>

#include "modeler/VString.h"

namespace tarvek::qzp {

// Time points and spans as signed 64-bit counts of microseconds. A time
// point's count is its day number times kTicksPerDay plus the microseconds of
// the day, on the proleptic Gregorian calendar whose day number is the Julian
// day number; years 1400 to 10000 are valid. Three counts are special values
// that arithmetic keeps special.
namespace datetime {

inline constexpr int64_t kNotADateTime = 0x7FFFFFFFFFFFFFFE;
inline constexpr int64_t kPlusInfinity = 0x7FFFFFFFFFFFFFFF;
inline constexpr int64_t kMinusInfinity = static_cast<int64_t>(0x8000000000000000ULL);
inline constexpr int64_t kTicksPerSecond = 1000000;
inline constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
inline constexpr int64_t kTicksPerHour = 60 * kTicksPerMinute;
inline constexpr int64_t kTicksPerDay = 24 * kTicksPerHour;
inline constexpr int64_t kFirstYear = 1400;
inline constexpr int64_t kLastYear = 10000;

inline bool isSpecial(int64_t t) { return t == kNotADateTime || t == kPlusInfinity || t == kMinusInfinity; }
inline bool isInfinite(int64_t t) { return t == kPlusInfinity || t == kMinusInfinity; }

// a + b and a - b with the special-value rules; a plain result beyond the
// 64-bit range (or on a special count) fails with KernelError MODELER.
int64_t add(int64_t a, int64_t b);
int64_t subtract(int64_t a, int64_t b);
int64_t negate(int64_t a);
// A plain sum (no special rules), failing the same way on overflow.
int64_t plainSum(int64_t a, int64_t b);
// trunc(unit * x) in microseconds; fails outside the 64-bit range or for NaN.
int64_t unitsToTicks(int64_t unit, double x);
// Raises the out-of-range error of date and time arithmetic.
[[noreturn]] void throwOutOfRange();

struct CivilDate {
    int64_t year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};

bool isLeapYear(int64_t year);
int daysInMonth(int64_t year, int month);
// Fails with "Year is out of valid range: 1400..10000" outside the years.
void checkYear(int64_t year);
// The Julian day number of a valid date.
int64_t dayNumber(int64_t year, int month, int day);
// The date of a day number; fails with the year message outside the years.
CivilDate civilDate(int64_t day);
// The day and the time of day (floor division).
inline int64_t dayOf(int64_t t) { return t >= 0 ? t / kTicksPerDay : -((-(t + 1)) / kTicksPerDay) - 1; }
inline int64_t timeOfDay(int64_t t) { return t - dayOf(t) * kTicksPerDay; }

}  // namespace datetime

class VDateTime;

// A span of time (may be negative).
class VTimeSpan : public Reference {
public:
    VTimeSpan(Type* type, int64_t ticks) : Reference(type), ticks_(ticks) {}

    // "[-]HH:MM:SS[.ffffff]", or "not-a-date-time", "+infinity", "-infinity".
    VString* toString() override;
    int64_t ticks() const { return ticks_; }

    VTimeSpan* add(const VTimeSpan& other) const;
    // The span plus trunc(unit * x) microseconds, as a plain sum.
    VTimeSpan* addUnits(int64_t unit, double x) const;
    VTimeSpan* addDays(double x) const { return addUnits(datetime::kTicksPerDay, x); }
    VTimeSpan* addHours(double x) const { return addUnits(datetime::kTicksPerHour, x); }
    VTimeSpan* addMinutes(double x) const { return addUnits(datetime::kTicksPerMinute, x); }
    VTimeSpan* addSeconds(double x) const { return addUnits(datetime::kTicksPerSecond, x); }
    VTimeSpan* addMilliseconds(double x) const { return addUnits(1000, x); }

    // Components, truncated toward zero.
    int32_t days() const;
    int32_t hours() const;
    int32_t minutes() const;
    int32_t seconds() const;
    int32_t milliseconds() const;
    double totalDays() const { return static_cast<double>(ticks_) / datetime::kTicksPerDay; }
    double totalHours() const { return static_cast<double>(ticks_) / datetime::kTicksPerHour; }
    double totalMinutes() const { return static_cast<double>(ticks_) / datetime::kTicksPerMinute; }
    double totalSeconds() const { return static_cast<double>(ticks_) / datetime::kTicksPerSecond; }
    double totalMilliseconds() const { return static_cast<double>(ticks_) / 1000; }

private:
    int64_t ticks_;
};

// A point in time, without a time zone.
class VDateTime : public Reference {
public:
    VDateTime(Type* type, int64_t ticks) : Reference(type), ticks_(ticks) {}

    // "2024-Jan-05 13:04:09[.ffffff]", or the special texts.
    VString* toString() override;
    int64_t ticks() const { return ticks_; }

    VDateTime* add(const VTimeSpan& span) const;
    // Calendar arithmetic: the last day of a month stays the last day; a
    // later day is cut to the month's length.
    VDateTime* addYears(int32_t n) const;
    VDateTime* addMonths(int32_t n) const;
    // The point moved by trunc(unit * x) microseconds.
    VDateTime* addUnits(int64_t unit, double x) const;
    VDateTime* addDays(double x) const { return addUnits(datetime::kTicksPerDay, x); }
    VDateTime* addHours(double x) const { return addUnits(datetime::kTicksPerHour, x); }
    VDateTime* addMinutes(double x) const { return addUnits(datetime::kTicksPerMinute, x); }
    VDateTime* addSeconds(double x) const { return addUnits(datetime::kTicksPerSecond, x); }
    VDateTime* addMilliseconds(double x) const { return addUnits(1000, x); }
    // The pattern-driven text (yyyy, MMMM, dddd, MMM, ddd, fff, yy, MM, dd,
    // HH, hh, mm, ss, ff, tt, gg, the one-letter forms and backslash escapes).
    VString* format(const VString& pattern) const;

    // The same day at 00:00:00.
    VDateTime* date() const;
    int32_t year() const;
    int32_t month() const;
    int32_t day() const;
    // 1 for Monday to 7 for Sunday.
    int32_t dayOfWeek() const;
    int32_t dayOfYear() const;
    int32_t hour() const;
    int32_t minute() const;
    int32_t second() const;
    int32_t millisecond() const;

private:
    VDateTime* moved(int64_t ticks) const { return new VDateTime(type(), ticks); }
    datetime::CivilDate civil() const { return datetime::civilDate(datetime::dayOf(ticks_)); }
    // Moves by whole months with the calendar rule.
    VDateTime* addMonthCount(int64_t months) const;

    int64_t ticks_;
};

// The type "datetime": + with a span (either side), - of two points (a span)
// or of a span (a point), and the six comparisons of two points by count.
class TDateTime : public Type {
public:
    TDateTime(VModule& module, Type* spanType) : Type(module, "datetime"), spanType_(spanType) {}

    bool plus(const Value& left, const Value& right, Value& out) override;
    bool minus(const Value& left, const Value& right, Value& out) override;
    bool lessThan(const Value& left, const Value& right, Value& out) override;
    bool lessOrEqual(const Value& left, const Value& right, Value& out) override;
    bool greaterThan(const Value& left, const Value& right, Value& out) override;
    bool greaterOrEqual(const Value& left, const Value& right, Value& out) override;
    bool equals(const Value& left, const Value& right, Value& out) override;
    bool notEquals(const Value& left, const Value& right, Value& out) override;

private:
    template <class Op>
    bool compareWith(const Value& left, const Value& right, Value& out, Op op);

    Type* spanType_;
};

// The type "timespan": unary minus, + and - of two spans, and the duration
// comparisons (not-a-date-time is unordered against a plain span).
class TTimeSpan : public Type {
public:
    explicit TTimeSpan(VModule& module) : Type(module, "timespan") {}

    bool unaryMinus(const Value& operand, Value& out) override;
    bool plus(const Value& left, const Value& right, Value& out) override;
    bool minus(const Value& left, const Value& right, Value& out) override;
    bool lessThan(const Value& left, const Value& right, Value& out) override;
    bool lessOrEqual(const Value& left, const Value& right, Value& out) override;
    bool greaterThan(const Value& left, const Value& right, Value& out) override;
    bool greaterOrEqual(const Value& left, const Value& right, Value& out) override;
    bool equals(const Value& left, const Value& right, Value& out) override;
    bool notEquals(const Value& left, const Value& right, Value& out) override;

private:
    // Writes the result of f(compare) of two spans; declines otherwise.
    template <class F>
    bool compareWith(const Value& left, const Value& right, Value& out, F f);
};

}  // namespace tarvek::qzp
