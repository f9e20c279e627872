#include "modeler/VDateTime.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "kernel/KernelError.h"
#include "modeler/ModuleRegistry.h"

namespace tarvek::qzp {

namespace datetime {

void throwOutOfRange() {
    throw KernelError(QZ_ERROR_MODELER, "The date or time is out of the representable range");
}

int64_t plainSum(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) throwOutOfRange();
    return r;
}

namespace {
// A plain result that is not a special count.
int64_t finite(int64_t r) {
    if (isSpecial(r)) throwOutOfRange();
    return r;
}
}  // namespace

int64_t add(int64_t a, int64_t b) {
    if (a == kNotADateTime || b == kNotADateTime) return kNotADateTime;
    if ((a == kPlusInfinity && b == kMinusInfinity) || (a == kMinusInfinity && b == kPlusInfinity)) {
        return kNotADateTime;
    }
    if (isInfinite(a)) return a;
    if (isInfinite(b)) return b;
    return finite(plainSum(a, b));
}

int64_t subtract(int64_t a, int64_t b) {
    if (a == kNotADateTime || b == kNotADateTime) return kNotADateTime;
    if (isInfinite(a) && a == b) return kNotADateTime;
    if (isInfinite(a)) return a;
    if (b == kPlusInfinity) return kMinusInfinity;
    if (b == kMinusInfinity) return kPlusInfinity;
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) throwOutOfRange();
    return finite(r);
}

int64_t negate(int64_t a) {
    if (a == kNotADateTime) return a;
    if (a == kPlusInfinity) return kMinusInfinity;
    if (a == kMinusInfinity) return kPlusInfinity;
    return -a;  // |a| < 2^63 - 1 for a plain count
}

int64_t unitsToTicks(int64_t unit, double x) {
    double d = std::trunc(static_cast<double>(unit) * x);
    // 2^63 itself does not fit; NaN fails both comparisons.
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) throwOutOfRange();
    return static_cast<int64_t>(d);
}

bool isLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int daysInMonth(int64_t year, int month) {
    static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month];
}

void checkYear(int64_t year) {
    if (year < kFirstYear || year > kLastYear) {
        throw KernelError(QZ_ERROR_MODELER, "Year is out of valid range: 1400..10000");
    }
}

int64_t dayNumber(int64_t year, int month, int day) {
    int64_t a = (14 - month) / 12;
    int64_t y = year + 4800 - a;
    int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

CivilDate civilDate(int64_t day) {
    static const int64_t kFirstDay = dayNumber(kFirstYear, 1, 1);
    static const int64_t kLastDay = dayNumber(kLastYear, 12, 31);
    if (day < kFirstDay) checkYear(kFirstYear - 1);
    if (day > kLastDay) checkYear(kLastYear + 1);
    int64_t a = day + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t d = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * d / 4;
    int64_t m = (5 * e + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    date.month = static_cast<int>(m + 3 - 12 * (m / 10));
    date.year = 100 * b + d - 4800 + m / 10;
    return date;
}

}  // namespace datetime

using namespace datetime;

namespace {

constexpr const char* kMonthNames[13] = {"",     "January", "February",  "March",   "April",    "May",     "June",
                                         "July", "August",  "September", "October", "November", "December"};
constexpr const char* kShortMonthNames[13] = {"",     "Jan", "Feb",  "Mar", "Apr", "May", "June",
                                              "July", "Aug", "Sept", "Oct", "Nov", "Dec"};
// The short names of the simple text form.
constexpr const char* kSimpleMonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDayNames[8] = {"", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr const char* kShortDayNames[8] = {"", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

const char* specialText(int64_t t) {
    if (t == kNotADateTime) return "not-a-date-time";
    if (t == kPlusInfinity) return "+infinity";
    if (t == kMinusInfinity) return "-infinity";
    return nullptr;
}

// Appends n in decimal, preceded by zeros up to `width` digits.
void appendNumber(std::string& out, int64_t n, int width) {
    char text[32];
    int length = std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(n));
    out.append(text, static_cast<size_t>(length));
}

// "HH:MM:SS[.ffffff]" of a non-negative count (hours not bounded).
void appendClock(std::string& out, uint64_t ticks) {
    appendNumber(out, static_cast<int64_t>(ticks / kTicksPerHour), 2);
    out += ':';
    appendNumber(out, static_cast<int64_t>(ticks / kTicksPerMinute % 60), 2);
    out += ':';
    appendNumber(out, static_cast<int64_t>(ticks / kTicksPerSecond % 60), 2);
    if (uint64_t fraction = ticks % kTicksPerSecond) {
        out += '.';
        appendNumber(out, static_cast<int64_t>(fraction), 6);
    }
}

int32_t dayOfWeekOf(int64_t day) {
    // Julian day 0 was a Monday.
    int64_t r = day % 7;
    return static_cast<int32_t>((r < 0 ? r + 7 : r) + 1);
}

}  // namespace

// ---- VTimeSpan

VString* VTimeSpan::toString() {
    ModuleRegistry& rt = type()->runtime();
    if (const char* special = specialText(ticks_)) return rt.intern(special);
    std::string text;
    if (ticks_ < 0) text += '-';
    appendClock(text, ticks_ < 0 ? 0 - static_cast<uint64_t>(ticks_) : static_cast<uint64_t>(ticks_));
    return VString::make(rt, text);
}

VTimeSpan* VTimeSpan::add(const VTimeSpan& other) const {
    return new VTimeSpan(type(), datetime::add(ticks_, other.ticks_));
}

VTimeSpan* VTimeSpan::addUnits(int64_t unit, double x) const {
    return new VTimeSpan(type(), plainSum(ticks_, unitsToTicks(unit, x)));
}

int32_t VTimeSpan::days() const { return static_cast<int32_t>(ticks_ / kTicksPerHour / 24); }
int32_t VTimeSpan::hours() const { return static_cast<int32_t>(ticks_ / kTicksPerHour % 24); }
int32_t VTimeSpan::minutes() const {
    return static_cast<int32_t>(ticks_ / kTicksPerMinute - ticks_ / kTicksPerHour * 60);
}
int32_t VTimeSpan::seconds() const {
    return static_cast<int32_t>(ticks_ / kTicksPerSecond - ticks_ / kTicksPerMinute * 60);
}
int32_t VTimeSpan::milliseconds() const { return static_cast<int32_t>(ticks_ % kTicksPerSecond / 1000); }

// ---- VDateTime

VString* VDateTime::toString() {
    ModuleRegistry& rt = type()->runtime();
    if (const char* special = specialText(ticks_)) return rt.intern(special);
    CivilDate d = civil();
    std::string text;
    appendNumber(text, d.year, 4);
    text += '-';
    text += kSimpleMonthNames[d.month];
    text += '-';
    appendNumber(text, d.day, 2);
    text += ' ';
    appendClock(text, static_cast<uint64_t>(timeOfDay(ticks_)));
    return VString::make(rt, text);
}

VDateTime* VDateTime::add(const VTimeSpan& span) const { return moved(datetime::add(ticks_, span.ticks())); }

VDateTime* VDateTime::addUnits(int64_t unit, double x) const {
    return moved(datetime::add(ticks_, unitsToTicks(unit, x)));
}

VDateTime* VDateTime::addMonthCount(int64_t months) const {
    if (isSpecial(ticks_)) return moved(ticks_);
    CivilDate d = civil();
    int64_t index = d.year * 12 + (d.month - 1) + months;
    int64_t year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    int month = static_cast<int>(index - year * 12) + 1;
    checkYear(year);
    int last = daysInMonth(year, month);
    int day = d.day == daysInMonth(d.year, d.month) || d.day > last ? last : d.day;
    return moved(dayNumber(year, month, day) * kTicksPerDay + timeOfDay(ticks_));
}

VDateTime* VDateTime::addYears(int32_t n) const { return addMonthCount(int64_t{n} * 12); }
VDateTime* VDateTime::addMonths(int32_t n) const { return addMonthCount(n); }

VDateTime* VDateTime::date() const { return moved(ticks_ - timeOfDay(ticks_)); }
int32_t VDateTime::year() const { return static_cast<int32_t>(civil().year); }
int32_t VDateTime::month() const { return civil().month; }
int32_t VDateTime::day() const { return civil().day; }

int32_t VDateTime::dayOfWeek() const {
    civil();  // checks the year
    return dayOfWeekOf(dayOf(ticks_));
}

int32_t VDateTime::dayOfYear() const {
    CivilDate d = civil();
    return static_cast<int32_t>(dayOf(ticks_) - dayNumber(d.year, 1, 1) + 1);
}

int32_t VDateTime::hour() const { return static_cast<int32_t>(timeOfDay(ticks_) / kTicksPerHour); }
int32_t VDateTime::minute() const { return static_cast<int32_t>(timeOfDay(ticks_) / kTicksPerMinute % 60); }
int32_t VDateTime::second() const { return static_cast<int32_t>(timeOfDay(ticks_) / kTicksPerSecond % 60); }
int32_t VDateTime::millisecond() const { return static_cast<int32_t>(timeOfDay(ticks_) / 1000 % 1000); }

VString* VDateTime::format(const VString& pattern) const {
    ModuleRegistry& rt = type()->runtime();
    if (pattern.byteLength() == 0) return VString::make(rt, "");
    CivilDate d = civil();
    const int64_t tod = timeOfDay(ticks_);
    const int64_t hour24 = tod / kTicksPerHour;
    const int64_t hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    const int64_t minute = tod / kTicksPerMinute % 60;
    const int64_t second = tod / kTicksPerSecond % 60;
    const int64_t millisecond = tod / 1000 % 1000;
    const bool afternoon = tod >= 12 * kTicksPerHour;
    const int32_t weekday = dayOfWeekOf(dayOf(ticks_));
    const char* era = d.year < 0 ? "B.C." : "A.D.";

    std::string out;
    const char* p = pattern.begin();
    const char* end = pattern.end();
    // The length of the run of c at p, up to `most`.
    auto run = [&](char c, int most) {
        int n = 0;
        while (n < most && p + n < end && p[n] == c) ++n;
        return n;
    };
    while (p < end) {
        char c = *p;
        int n = 1;
        switch (c) {
            case 'y':
                n = run('y', 4);
                if (n == 3) n = 2;
                if (n == 4) {
                    appendNumber(out, d.year, 4);
                } else {
                    appendNumber(out, d.year % 100, n == 2 ? 2 : 1);
                }
                break;
            case 'M':
                n = run('M', 4);
                if (n == 4) {
                    out += kMonthNames[d.month];
                } else if (n == 3) {
                    out += kShortMonthNames[d.month];
                } else {
                    appendNumber(out, d.month, n);
                }
                break;
            case 'd':
                n = run('d', 4);
                if (n == 4) {
                    out += kDayNames[weekday];
                } else if (n == 3) {
                    out += kShortDayNames[weekday];
                } else {
                    appendNumber(out, d.day, n);
                }
                break;
            case 'f':
                n = run('f', 3);
                if (n == 3) {
                    appendNumber(out, millisecond, 3);
                } else if (n == 2) {
                    appendNumber(out, millisecond / 10, 2);
                } else {
                    appendNumber(out, millisecond / 100, 1);
                }
                break;
            case 'H':
                n = run('H', 2);
                appendNumber(out, hour24, n);
                break;
            case 'h':
                n = run('h', 2);
                appendNumber(out, hour12, n);
                break;
            case 'm':
                n = run('m', 2);
                appendNumber(out, minute, n);
                break;
            case 's':
                n = run('s', 2);
                appendNumber(out, second, n);
                break;
            case 't':
                n = run('t', 2);
                out += n == 2 ? (afternoon ? "PM" : "AM") : (afternoon ? "P" : "A");
                break;
            case 'g':
                n = run('g', 2);
                out += era;
                break;
            case '\\':
                if (p + 1 < end) {
                    out += p[1];
                    n = 2;
                } else {
                    out += '\\';
                }
                break;
            default:
                out += c;
        }
        p += n;
    }
    return VString::make(rt, out);
}

// ---- types

template <class Op>
bool TDateTime::compareWith(const Value& left, const Value& right, Value& out, Op op) {
    if (!left.hasType(this) || !right.hasType(this)) return false;
    int64_t a = left.as<VDateTime>()->ticks();
    int64_t b = right.as<VDateTime>()->ticks();
    out = Value::boolean(op(a, b));
    return true;
}

bool TDateTime::plus(const Value& left, const Value& right, Value& out) {
    if (left.hasType(this) && right.hasType(spanType_)) {
        out = Value::object(left.as<VDateTime>()->add(*right.as<VTimeSpan>()));
        return true;
    }
    if (left.hasType(spanType_) && right.hasType(this)) {
        out = Value::object(right.as<VDateTime>()->add(*left.as<VTimeSpan>()));
        return true;
    }
    return false;
}

bool TDateTime::minus(const Value& left, const Value& right, Value& out) {
    if (!left.hasType(this)) return false;
    int64_t a = left.as<VDateTime>()->ticks();
    if (right.hasType(this)) {
        out = Value::object(new VTimeSpan(spanType_, subtract(a, right.as<VDateTime>()->ticks())));
        return true;
    }
    if (right.hasType(spanType_)) {
        out = Value::object(new VDateTime(this, subtract(a, right.as<VTimeSpan>()->ticks())));
        return true;
    }
    return false;
}

bool TDateTime::lessThan(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a < b; });
}
bool TDateTime::lessOrEqual(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a <= b; });
}
bool TDateTime::greaterThan(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a > b; });
}
bool TDateTime::greaterOrEqual(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a >= b; });
}
bool TDateTime::equals(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a == b; });
}
bool TDateTime::notEquals(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](int64_t a, int64_t b) { return a != b; });
}

namespace {

enum class Order { kLess, kEqual, kGreater, kUnordered };

// The duration order: not-a-date-time is unordered against anything but
// itself; the infinities lie below and above every other span.
Order compareSpans(int64_t a, int64_t b) {
    if (a == kNotADateTime || b == kNotADateTime) return a == b ? Order::kEqual : Order::kUnordered;
    return a < b ? Order::kLess : a > b ? Order::kGreater : Order::kEqual;
}

}  // namespace

template <class F>
bool TTimeSpan::compareWith(const Value& left, const Value& right, Value& out, F f) {
    if (!left.hasType(this) || !right.hasType(this)) return false;
    out = Value::boolean(f(compareSpans(left.as<VTimeSpan>()->ticks(), right.as<VTimeSpan>()->ticks())));
    return true;
}

bool TTimeSpan::unaryMinus(const Value& operand, Value& out) {
    if (!operand.hasType(this)) return false;
    out = Value::object(new VTimeSpan(this, negate(operand.as<VTimeSpan>()->ticks())));
    return true;
}

bool TTimeSpan::plus(const Value& left, const Value& right, Value& out) {
    if (!left.hasType(this) || !right.hasType(this)) return false;
    out = Value::object(left.as<VTimeSpan>()->add(*right.as<VTimeSpan>()));
    return true;
}

bool TTimeSpan::minus(const Value& left, const Value& right, Value& out) {
    if (!left.hasType(this) || !right.hasType(this)) return false;
    out = Value::object(new VTimeSpan(this, subtract(left.as<VTimeSpan>()->ticks(), right.as<VTimeSpan>()->ticks())));
    return true;
}

bool TTimeSpan::lessThan(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](Order o) { return o == Order::kLess; });
}
bool TTimeSpan::greaterThan(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](Order o) { return o == Order::kGreater; });
}
bool TTimeSpan::greaterOrEqual(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](Order o) { return o != Order::kLess; });
}
bool TTimeSpan::lessOrEqual(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](Order o) { return o != Order::kGreater; });
}
bool TTimeSpan::equals(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](Order o) { return o == Order::kEqual; });
}
bool TTimeSpan::notEquals(const Value& l, const Value& r, Value& out) {
    return compareWith(l, r, out, [](Order o) { return o != Order::kEqual; });
}

}  // namespace tarvek::qzp
