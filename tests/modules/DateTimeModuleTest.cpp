/*
 * Tests the datetime module: validation of dates, calendar fields, clock functions, spans,
 * arithmetic, special values and formatting. Values are counts of microseconds, for dates built on
 * Julian day numbers. The fixture creates them through the module's functions, or straight from a
 * raw count where a test needs a value those functions would refuse. Results are read back as
 * fields, as text or through op, which applies an operator the way the interpreter does. Failures
 * are compared by their full message.
 */
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "modules/DateTimeModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;
using namespace datetime;

class DateTimeModuleTest : public QzpTest {
protected:
    // The cast relies on the name datetime belonging to a DateTimeModule in the runtime that the
    // fixture sets up.
    DateTimeModule& module() { return static_cast<DateTimeModule&>(*rt().findModule("datetime")); }
    // Passes each number as a program integer, so range checks and the choice of overload happen
    // in the module and not in C++ conversions.
    Value call(const char* name, std::vector<int64_t> ints) {
        std::vector<Value> args;
        for (int64_t i : ints) args.push_back(Value::integer(i));
        return callGlobal(module(), name, args);
    }
    Value date(int64_t y, int64_t m, int64_t d) { return call("date", {y, m, d}); }
    Value field(const Value& v, const char* name) {
        Value out;
        EXPECT_TRUE(v.type()->memberGet(v, Value::object(rt().intern(name)), out)) << name;
        // A member can be an object made for this read, such as date, so it is kept while the test
        // uses it.
        return keep(out);
    }
    std::string format(const Value& v, const char* pattern) { return text(callMember(v, "format", {str(pattern)})); }
    // Binary operator through the types, as the interpreter asks them.
    Value op(bool (Type::*f)(const Value&, const Value&, Value&), const Value& a, const Value& b) {
        Value out;
        // The left operand's type is asked first. If it declines or the operand is a plain value,
        // the right operand's type is asked with the operands still in their written order, so a
        // type can serve span + date from either side. When both decline, op throws.
        bool handled = a.isReference() && (a.type()->*f)(a, b, out);
        if (!handled && b.isReference()) handled = (b.type()->*f)(a, b, out);
        if (!handled) throw std::runtime_error("declined");
        return keep(out);
    }
    // Builds from the raw count without a range check, which is how the tests reach days after the
    // year 10000 and the special values.
    Value at(int64_t ticks) { return keep(Value::object(new VDateTime(module().dateTimeType(), ticks))); }
    Value spanOf(int64_t ticks) { return keep(Value::object(new VTimeSpan(module().timeSpanType(), ticks))); }
};

TEST_F(DateTimeModuleTest, DateValidation) {
    EXPECT_EQ(text(date(2024, 2, 29)), "2024-Feb-29 00:00:00");
    // The years 1400 and 10000 are both still inside the range, down to the first day and up to
    // the last.
    EXPECT_EQ(text(date(1400, 1, 1)), "1400-Jan-01 00:00:00");
    EXPECT_EQ(text(date(10000, 12, 31)), "10000-Dec-31 00:00:00");
    struct Case {
        std::vector<int64_t> args;
        const char* message;
    };
    // The cases separate three kinds of refusal. 10001 is a year that can be passed but is out of
    // range; 70000 does not fit the parameter, so no overload accepts it. Three and six arguments
    // have overloads, five has none, and seven is rejected on the count alone.
    const Case cases[] = {
        {{2023, 2, 29}, "The specified day does not exist"},
        {{2023, 4, 31}, "The specified day does not exist"},
        {{2024, 1, 0}, "The specified day does not exist"},
        {{2024, 0, 10}, "The specified month is invalid"},
        {{2024, 13, 32}, "The specified day does not exist"},  // the day is checked first
        {{1399, 12, 31}, "The specified year is out of the supported range"},
        {{10001, 1, 1}, "The specified year is out of the supported range"},
        {{70000, 1, 1}, "Cannot find an overloaded function for 'datetime.date' with 3 arguments of types: int, "
                        "int, int"},
        {{2024, 1, 1, 24, 0, 0}, "Hour is out of the range [0, 23]"},
        {{2024, 1, 1, 0, 60, 0}, "Minute is out of the range [0, 59]"},
        {{2024, 1, 1, 0, 0, 61}, "Second is out of the range [0, 60]"},
        {{2024, 1, 1, 0, 0}, "Cannot find an overloaded function for 'datetime.date' with 5 arguments of types: "
                             "int, int, int, int, int"},
        {{1, 2, 3, 4, 5, 6, 7}, "Function 'datetime.date' takes at most 6 argument(s) but 7 were provided."},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { call("date", c.args); }), c.message);
    EXPECT_EQ(errorOf([&] { callGlobal(module(), "date", {Value::real(2024), Value::integer(1), Value::integer(1)}); }),
              "Cannot find an overloaded function for 'datetime.date' with 3 arguments of types: double, int, int");
    // A second of 60 rolls into the next minute.
    Value rolled = call("date", {2024, 1, 1, 23, 59, 60});
    // 23:59:60 on 1 January equals midnight of 2 January, so the carry runs through minute, hour
    // and day.
    EXPECT_EQ(op(&Type::equals, rolled, date(2024, 1, 2)).i, 1);
}

TEST_F(DateTimeModuleTest, LeapYears) {
    // 1900 is divisible by 100 but not by 400 and is a common year; 2000 is divisible by 400 and
    // is a leap year.
    EXPECT_EQ(call("isLeapYear", {1900}).i, 0);
    EXPECT_EQ(call("isLeapYear", {2000}).i, 1);
    EXPECT_EQ(call("isLeapYear", {2024}).i, 1);
    EXPECT_EQ(errorOf([&] { call("isLeapYear", {1300}); }), "Year is out of valid range: 1400..10000");
    // 70000 fails while the argument is converted, before the year range is looked at, hence the
    // different message.
    EXPECT_EQ(errorOf([&] { call("isLeapYear", {70000}); }), "The integer for argument #0 is out of bounds.");
    EXPECT_EQ(errorOf([&] { callGlobal(module(), "isLeapYear", {Value::real(2000)}); }),
              "Function 'datetime.isLeapYear' cannot handle argument of type 'double'. Argument of type 'int' is "
              "expected for argument #0.");
}

TEST_F(DateTimeModuleTest, CalendarFields) {
    // Day numbers are Julian day numbers.
    EXPECT_EQ(dayNumber(2000, 1, 1), 2451545);
    EXPECT_EQ(dayNumber(1970, 1, 1), 2440588);
    // Converts day numbers to dates and back over the whole supported range. A step of 997 days
    // gives about 3,150 samples that drift through months and leap years; the first mismatch stops
    // the test.
    for (int64_t day = dayNumber(1400, 1, 1); day <= dayNumber(10000, 12, 31); day += 997) {
        CivilDate c = civilDate(day);
        ASSERT_EQ(dayNumber(c.year, c.month, c.day), day);
    }
    EXPECT_EQ(field(date(2024, 1, 1), "dayOfWeek").i, 1);  // a Monday
    // Weeks run from Monday as 1 to Sunday as 7; there is no day 0.
    EXPECT_EQ(field(date(2024, 3, 10), "dayOfWeek").i, 7);
    EXPECT_EQ(field(date(2024, 12, 31), "dayOfYear").i, 366);
    EXPECT_EQ(field(date(2023, 12, 31), "dayOfYear").i, 365);
    Value t = call("date", {2014, 3, 7, 9, 5, 2});
    Value precise = keep(Value::object(t.as<VDateTime>()->addMilliseconds(45)));
    // 7 March 2014 is a Friday, so dayOfWeek is 5, and dayOfYear is 31 + 28 + 7 = 66.
    const std::pair<const char*, int64_t> fields[] = {{"year", 2014},  {"month", 3},  {"day", 7},
                                                      {"hour", 9},     {"minute", 5}, {"second", 2},
                                                      {"millisecond", 45}, {"dayOfWeek", 5}, {"dayOfYear", 66}};
    for (const auto& [name, value] : fields) EXPECT_EQ(field(precise, name).i, value) << name;
    EXPECT_EQ(text(field(precise, "date")), "2014-Mar-07 00:00:00");
    EXPECT_EQ(text(precise), "2014-Mar-07 09:05:02.045000");

    // Midnight after the last supported day, that is 1 January 10001. The value can exist, but
    // reading calendar fields from it must fail.
    Value far = at((dayNumber(10000, 12, 31) + 1) * kTicksPerDay);
    EXPECT_EQ(errorOf([&] { field(far, "year"); }), "Year is out of valid range: 1400..10000");
    EXPECT_EQ(errorOf([&] { field(far, "dayOfWeek"); }), "Year is out of valid range: 1400..10000");
    EXPECT_EQ(errorOf([&] { far.type()->memberSet(far, Value::object(rt().intern("year")), Value::integer(1)); }),
              "Cannot assign a value to the readonly member 'year'.");
}

TEST_F(DateTimeModuleTest, ClockFunctionsFollowTheLocalZone) {
    const char* old = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    std::string saved = old ? old : "";
    ::setenv("TZ", "XYZ-3", 1);  // three hours east of UTC, no daylight saving
    ::tzset();
    // All three values are taken while the test zone is in force; the old zone is restored before
    // anything is checked.
    Value now = callGlobal(module(), "now");
    Value utc = callGlobal(module(), "utcNow");
    Value today = callGlobal(module(), "today");
    // A variable that was unset is removed again and not set to empty text, so later tests find
    // the environment as it was.
    if (old) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    double hours = op(&Type::minus, now, utc).as<VTimeSpan>()->totalHours();
    // The two clocks are read one after the other; the tolerance of 0.01 hours leaves 36 seconds
    // for that.
    EXPECT_NEAR(hours, 3, 0.01);
    // today is midnight of the local day, so its time fields are zero and its date member equals
    // itself.
    for (const char* name : {"hour", "minute", "second", "millisecond"}) EXPECT_EQ(field(today, name).i, 0) << name;
    EXPECT_EQ(op(&Type::equals, field(today, "date"), today).i, 1);
    int64_t year = field(now, "year").i;
    // A rough check that the clock's epoch is converted correctly; it assumes that the machine's
    // own clock is set to a plausible year.
    EXPECT_TRUE(year >= 2024 && year < 2200);
    EXPECT_EQ(errorOf([&] { callGlobal(module(), "now", {Value::integer(1)}); }),
              "Function 'datetime.now' takes 0 argument(s) but 1 were provided.");
}

TEST_F(DateTimeModuleTest, Spans) {
    auto span = [&](std::vector<int64_t> args) { return call("span", std::move(args)); };
    auto total = [&](const Value& s, const char* name) { return field(s, name).d; };
    EXPECT_EQ(total(span({1, 30, 0}), "totalMinutes"), 90.0);
    // A negative hour makes the whole span negative: -(3600 + 1800) = -5400 seconds, not -3600 +
    // 1800.
    EXPECT_EQ(total(span({-1, 30, 0}), "totalSeconds"), -5400.0);
    Value ninety = span({0, 0, -90});
    // Fields are cut toward zero and share the sign of the span: -90 seconds is -1 minute and -30
    // seconds.
    EXPECT_EQ(field(ninety, "minutes").i, -1);
    EXPECT_EQ(field(ninety, "seconds").i, -30);
    EXPECT_EQ(text(ninety), "-00:01:30");
    Value day = span({0, 25, 0, 0});
    EXPECT_EQ(field(day, "days").i, 1);
    EXPECT_EQ(field(day, "hours").i, 1);
    // The text has no day part, so its hours go beyond 23, although the hours field gives the 1
    // left over after one day.
    EXPECT_EQ(text(day), "25:00:00");
    Value half = span({0, 0, 0, 1, -500});
    // With the hours at zero, the milliseconds keep their own sign: 1000 - 500 leaves 500.
    EXPECT_EQ(field(half, "milliseconds").i, 500);
    EXPECT_EQ(text(half), "00:00:00.500000");
    // One hour plus 1.5 days, or 36 hours, gives 37.
    EXPECT_EQ(total(keep(Value::object(span({1, 0, 0}).as<VTimeSpan>()->addDays(1.5))), "totalHours"), 37.0);
    EXPECT_EQ(errorOf([&] { span({1, 2, 3, 4, 5, 6}); }),
              "Function 'datetime.span' takes at most 5 argument(s) but 6 were provided.");
    EXPECT_EQ(errorOf([&] { span({1, 2}); }),
              "Cannot find an overloaded function for 'datetime.span' with 2 arguments of types: int, int");
    // 2147483648 is one more than a 32-bit integer holds, so no overload accepts it.
    EXPECT_EQ(errorOf([&] { span({0, 0, 2147483648LL}); }),
              "Cannot find an overloaded function for 'datetime.span' with 3 arguments of types: int, int, int");
    // Huge days leave the microsecond range: an error, not a wrapped count.
    EXPECT_EQ(errorOf([&] { span({2147483647, 0, 0, 0}); }), "The date or time is out of the representable range");
    // 106751991 days are 9223372022400000000 microseconds, about four hours short of the limit
    // 9223372036854775807, so one more day would not fit.
    Value big = span({106751991, 0, 0, 0});  // just inside 2^63 microseconds
    EXPECT_EQ(field(big, "days").i, 106751991);
}

TEST_F(DateTimeModuleTest, Arithmetic) {
    Value t = date(2024, 1, 31);
    auto method = [&](const Value& v, const char* name, Value arg) { return callMember(v, name, {arg}); };
    EXPECT_EQ(text(method(t, "addMonths", Value::integer(1))), "2024-Feb-29 00:00:00");  // last day stays last
    EXPECT_EQ(text(method(date(2024, 2, 29), "addYears", Value::integer(1))), "2025-Feb-28 00:00:00");
    // The last day of a month maps to the last day of the target month, so 28 February 2023
    // becomes 29 February 2024. 30 January is not a last day; it is merely cut back to the 29 days
    // that February has.
    EXPECT_EQ(text(method(date(2023, 2, 28), "addYears", Value::integer(1))), "2024-Feb-29 00:00:00");
    EXPECT_EQ(text(method(date(2024, 1, 30), "addMonths", Value::integer(1))), "2024-Feb-29 00:00:00");
    // Months are counted across years: 15 back from March 2024 passes through 2023 and ends in
    // December 2022.
    EXPECT_EQ(text(method(date(2024, 3, 15), "addMonths", Value::integer(-15))), "2022-Dec-15 00:00:00");
    EXPECT_EQ(errorOf([&] { method(t, "addYears", Value::integer(8000)); }), "Year is out of valid range: 1400..10000");
    // An enormous number of years must give the same range error and not wrap round to a valid
    // year.
    EXPECT_EQ(errorOf([&] { method(t, "addYears", Value::integer(2147483647)); }),
              "Year is out of valid range: 1400..10000");
    EXPECT_EQ(text(method(t, "addHours", Value::real(1.5))), "2024-Jan-31 01:30:00");
    // -1.5 microseconds is cut toward zero to -1, which gives .999999; rounding away from zero
    // would give .999998.
    EXPECT_EQ(text(method(t, "addSeconds", Value::real(-0.0000015))), "2024-Jan-30 23:59:59.999999");
    EXPECT_EQ(text(method(t, "addDays", Value::integer(1))), "2024-Feb-01 00:00:00");
    EXPECT_EQ(text(method(t, "add", call("span", {1, 0, 0}))), "2024-Jan-31 01:00:00");
    EXPECT_EQ(errorOf([&] { method(t, "addDays", Value::real(1e300)); }),
              "The date or time is out of the representable range");
    // NaN fails every ordered comparison, so it needs to be caught explicitly or by a test written
    // to fail for it.
    EXPECT_EQ(errorOf([&] { method(t, "addDays", Value::real(NAN)); }),
              "The date or time is out of the representable range");
    // 106 million days would fit as a span, but the date already stands at about day 2.46 million,
    // and the sum passes the limit of roughly 106.75 million.
    EXPECT_EQ(errorOf([&] { method(t, "addDays", Value::real(1.06e8)); }),
              "The date or time is out of the representable range");
    EXPECT_EQ(errorOf([&] { method(t, "addDays", str("x")); }),
              "Function 'datetime.addDays' cannot handle argument of type 'string'. Argument of type 'int' or "
              "'double' is expected for argument #0.");

    // Operators.
    Value hour = call("span", {1, 0, 0});
    EXPECT_EQ(text(op(&Type::plus, hour, t)), "2024-Jan-31 01:00:00");
    EXPECT_EQ(text(op(&Type::minus, t, hour)), "2024-Jan-30 23:00:00");
    // February 2024 has 29 days, and 29 * 24 = 696 hours; the difference of two dates is a span.
    EXPECT_EQ(text(op(&Type::minus, date(2024, 3, 1), date(2024, 2, 1))), "696:00:00");
    EXPECT_EQ(text(op(&Type::minus, hour, hour)), "00:00:00");
    Value negated;
    ASSERT_TRUE(hour.type()->unaryMinus(hour, negated));
    EXPECT_EQ(text(keep(negated)), "-01:00:00");
    // A date cannot be subtracted from a span, so both types decline and op throws.
    EXPECT_THROW(op(&Type::minus, hour, t), std::runtime_error);
    Value declined;
    // An operand of a foreign type is declined by returning false, not by throwing, which leaves
    // the other operand's type its turn.
    EXPECT_FALSE(hour.type()->plus(hour, str("x"), declined));
    EXPECT_EQ(op(&Type::lessThan, date(2024, 1, 1), t).i, 1);
    EXPECT_EQ(op(&Type::greaterOrEqual, date(2024, 1, 1), t).i, 0);
}

TEST_F(DateTimeModuleTest, SpecialValues) {
    Value nadt = spanOf(kNotADateTime);
    Value plus = spanOf(kPlusInfinity);
    Value minus = spanOf(kMinusInfinity);
    Value one = spanOf(1);
    EXPECT_EQ(text(nadt), "not-a-date-time");
    EXPECT_EQ(text(plus), "+infinity");
    // Opposite infinities have no defined sum, and neither has the difference of two equal ones
    // below; a finite operand leaves an infinity as it is, or with its sign turned when the
    // infinity is subtracted.
    EXPECT_EQ(text(op(&Type::plus, plus, minus)), "not-a-date-time");
    EXPECT_EQ(text(op(&Type::plus, plus, one)), "+infinity");
    EXPECT_EQ(text(op(&Type::minus, one, plus)), "-infinity");
    EXPECT_EQ(text(op(&Type::minus, plus, plus)), "not-a-date-time");
    // Unlike a floating-point NaN, not-a-date-time equals itself.
    EXPECT_EQ(op(&Type::equals, nadt, spanOf(kNotADateTime)).i, 1);
    // Against a finite span both inclusive comparisons hold while less-than and equality do not.
    // The inclusive operators thus act as negations of the strict ones, not as a strict test or
    // equality.
    EXPECT_EQ(op(&Type::greaterOrEqual, nadt, one).i, 1);
    EXPECT_EQ(op(&Type::lessOrEqual, nadt, one).i, 1);
    EXPECT_EQ(op(&Type::lessThan, nadt, one).i, 0);
    EXPECT_EQ(op(&Type::equals, nadt, one).i, 0);
    EXPECT_EQ(op(&Type::lessThan, minus, one).i, 1);
    EXPECT_EQ(op(&Type::greaterThan, plus, one).i, 1);
    // Date-times compare by counts: not-a-date-time after every date, before +infinity.
    EXPECT_EQ(op(&Type::lessThan, date(10000, 12, 31), at(kNotADateTime)).i, 1);
    EXPECT_EQ(op(&Type::lessThan, at(kNotADateTime), at(kPlusInfinity)).i, 1);
    EXPECT_EQ(text(at(kMinusInfinity)), "-infinity");
    EXPECT_EQ(text(op(&Type::plus, at(kPlusInfinity), one)), "+infinity");
    // Adding to a special value keeps it special; the marker's count must not be treated as a
    // number of microseconds.
    EXPECT_EQ(text(callMember(at(kNotADateTime), "addDays", {Value::integer(1)})), "not-a-date-time");
    // A plain sum beyond the range fails instead of wrapping.
    EXPECT_EQ(errorOf([&] { op(&Type::minus, spanOf(kMinusInfinity + 1), one); }),
              "The date or time is out of the representable range");
}

TEST_F(DateTimeModuleTest, Format) {
    // 45 milliseconds has a leading zero, which shows that fractions are cut from the left: fff
    // gives 045, ff gives 04 and f gives 0.
    Value t = keep(Value::object(call("date", {2014, 3, 7, 9, 5, 2}).as<VDateTime>()->addMilliseconds(45)));
    struct Case {
        const char* pattern;
        const char* text;
    };
    // A run of letters longer than the longest known form is split: yyyyy is read as yyyy and y,
    // giving 2014 and 14, and yyy as yy and y. A backslash makes the next character literal, and
    // one at the very end stands for itself. Letters with no meaning, such as a and Q, are copied.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss.fff", "2014-03-07 09:05:02.045"},
        {"dddd d MMMM yy", "Friday 7 March 14"},
        {"hh tt", "09 AM"},
        {"ddd MMM, y M H h m s f ff t gg g", "Fri Mar, 14 3 9 9 5 2 0 04 A A.D. A.D."},
        {"yyyyy", "201414"},
        {"yyy", "1414"},
        {"\\yyyy \\", "y1414 \\"},
        {"", ""},
        {"at Q!", "aA Q!"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(t, c.pattern), c.text) << c.pattern;
    // Short month names are not all three letters: September gives Sept and June stays June.
    EXPECT_EQ(format(date(2024, 9, 1), "MMM MMMM"), "Sept September");
    EXPECT_EQ(format(date(2024, 6, 1), "MMM"), "June");
    // On the 12-hour clock midnight is 12 AM and noon is 12 PM, so hour 0 must not print as 0.
    EXPECT_EQ(format(date(2024, 1, 1), "h hh tt t"), "12 12 AM A");
    Value noon = call("date", {2024, 1, 1, 12, 0, 0});
    EXPECT_EQ(format(noon, "tt"), "PM");
    // One millisecond before noon is still AM, which puts the change exactly at 12:00.
    Value beforeNoon = keep(Value::object(noon.as<VDateTime>()->addMilliseconds(-1)));
    EXPECT_EQ(format(beforeNoon, "tt HH:mm:ss.fff"), "AM 11:59:59.999");
}

}  // namespace
}  // namespace tarvek::qzp
