/*
 * Checks Date, a count of seconds from the start of 2001 in UTC, together with the calendar
 * operations that read it through a DateContext. The context supplies locale, zone and present
 * moment, so the results do not depend on the machine's settings or clock. Most tests build a date
 * from wall-clock fields with local, apply one operation and compare the wall-clock text. Two
 * zones carry the suite: Berlin for daylight saving and Kathmandu for an offset that is no whole
 * hour.
 */
#include "core/date/date.h"

#include "datetestsupport.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <limits>
#include <random>

namespace varnolt {
namespace {

using namespace datetest;
using C = CalendarComponent;

QString W(const Date &date, const DateContext &c) { return wall(date, c); }
// Writes a missing date as "none", so tables can expect the absence of a date in the same text
// column as a result.
QString W(const std::optional<Date> &date, const DateContext &c) { return date ? wall(*date, c) : QStringLiteral("none"); }

// Probes the edges, where an error of one month would show: the last minute of March is still
// quarter 1, and the first of April is quarter 2.
TEST(DateComponents, QuarterFollowsTheMonth)
{
    const auto c = berlin();
    EXPECT_EQ(local(c, 2024, 3, 31, 23, 59).quarter(c), 1);
    EXPECT_EQ(local(c, 2024, 4, 1).quarter(c), 2);
    EXPECT_EQ(local(c, 2024, 9, 30).quarter(c), 3);
    EXPECT_EQ(local(c, 2024, 12, 31).quarter(c), 4);
}

TEST(DateComponents, ReadInTheContextsZone)
{
    // One instant, 2024-05-17 10:00 UTC, read in Berlin (+02:00) and Kathmandu (+05:45).
    const Date instant = Date::fromSecondsSince1970(1715940000);
    const auto b = berlin();
    const auto k = kathmandu();
    EXPECT_EQ(instant.hour(b), 12);
    EXPECT_EQ(instant.minute(b), 0);
    // 10:00 UTC plus 5:45 is 15:45, so both the hour and the minute depend on the zone.
    EXPECT_EQ(instant.hour(k), 15);
    EXPECT_EQ(instant.minute(k), 45);
    EXPECT_EQ(instant.year(k), 2024);
    EXPECT_EQ(instant.month(k), 5);
    EXPECT_EQ(instant.day(k), 17);
    // Weekdays count from 1 for Sunday, so Friday is 6.
    EXPECT_EQ(instant.weekday(k), 6); // Friday
    EXPECT_EQ(instant.era(k), 1);
    EXPECT_DOUBLE_EQ(instant.secondsSince1970(), 1715940000);
}

TEST(DateComponents, NanosecondsAndMilliseconds)
{
    const auto c = berlin();
    Date date(0.123456789);
    // Milliseconds are cut and not rounded; the 456789 nanoseconds beyond them are dropped.
    EXPECT_EQ(date.millisecond(c), 123);
    // The date is held as a floating-point number of seconds, so the nanoseconds may be off by a
    // few units.
    EXPECT_NEAR(double(date.nanosecond(c)), 123456789.0, 2.0);

    date.setMillisecond(1000, c); // one billion nanoseconds lie outside the second
    EXPECT_EQ(date, Date(0.123456789));
    date.setMillisecond(-1, c);
    EXPECT_EQ(date, Date(0.123456789));
    date.setMillisecond(500, c);
    // The setter replaces the whole fraction: 0.123456789 becomes exactly 0.5, with nothing left
    // of the digits below a millisecond.
    EXPECT_DOUBLE_EQ(date.timeIntervalSinceReferenceDate(), 0.5);
    date.setNanosecond(250'000'000, c);
    EXPECT_NEAR(date.timeIntervalSinceReferenceDate(), 0.25, 1e-9);
    // One past the largest valid value, 999,999,999. The call leaves 0.25 in place and does not
    // carry into the next second.
    date.setNanosecond(1'000'000'000, c);
    EXPECT_NEAR(date.timeIntervalSinceReferenceDate(), 0.25, 1e-9);
}

// A setter returns nothing, so an ignored value shows only as an unchanged date. Callers that need
// to know use replacing, which gives no date in that case.
TEST(DateSetters, MoveWithinTheRangeAndIgnoreTheRest)
{
    const auto c = berlin();
    struct Case {
        const char *name;
        Date start;
        // A pointer to a member function, so one table can drive all the setters, which share this
        // signature.
        void (Date::*set)(int64_t, const DateContext &);
        int64_t value;
        const char *expected;
    };
    // Two rules meet here. A value outside its own range is ignored: day 31 in April, hour 24,
    // second -1. A valid month or year that makes the present day impossible moves the day back:
    // 31 January with month 2 gives 29 February in 2024 and 28 February in 2025. The 64-bit
    // extremes must be ignored too, without overflowing on the way.
    const Case cases[] = {
        {"day 31 in April", local(c, 2024, 4, 10, 9), &Date::setDay, 31, "2024-04-10 09:00:00"},
        {"day 30 in April", local(c, 2024, 4, 10, 9), &Date::setDay, 30, "2024-04-30 09:00:00"},
        {"day 0", local(c, 2024, 4, 10, 9), &Date::setDay, 0, "2024-04-10 09:00:00"},
        {"February of 31 January", local(c, 2024, 1, 31, 9), &Date::setMonth, 2, "2024-02-29 09:00:00"},
        {"February of 31 January 2025", local(c, 2025, 1, 31, 9), &Date::setMonth, 2, "2025-02-28 09:00:00"},
        {"month 13", local(c, 2024, 1, 31, 9), &Date::setMonth, 13, "2024-01-31 09:00:00"},
        {"year 0", local(c, 2024, 2, 29, 9), &Date::setYear, 0, "2024-02-29 09:00:00"},
        {"year -3", local(c, 2024, 2, 29, 9), &Date::setYear, -3, "2024-02-29 09:00:00"},
        {"29 February to 2025", local(c, 2024, 2, 29, 9), &Date::setYear, 2025, "2025-02-28 09:00:00"},
        {"year overflowing", local(c, 2024, 2, 29, 9), &Date::setYear, std::numeric_limits<int64_t>::max(), "2024-02-29 09:00:00"},
        {"day overflowing", local(c, 2024, 2, 29, 9), &Date::setDay, std::numeric_limits<int64_t>::min(), "2024-02-29 09:00:00"},
        {"hour 23", local(c, 2024, 2, 29, 9), &Date::setHour, 23, "2024-02-29 23:00:00"},
        {"hour 24", local(c, 2024, 2, 29, 9), &Date::setHour, 24, "2024-02-29 09:00:00"},
        {"minute 59", local(c, 2024, 2, 29, 9), &Date::setMinute, 59, "2024-02-29 09:59:00"},
        {"minute 60", local(c, 2024, 2, 29, 9), &Date::setMinute, 60, "2024-02-29 09:00:00"},
        {"second 30", local(c, 2024, 2, 29, 9), &Date::setSecond, 30, "2024-02-29 09:00:30"},
        {"second -1", local(c, 2024, 2, 29, 9), &Date::setSecond, -1, "2024-02-29 09:00:00"},
    };
    for (const Case &t : cases) {
        // Works on a copy, because the setters change the date in place.
        Date date = t.start;
        (date.*t.set)(t.value, c);
        EXPECT_EQ(W(date, c), QString::fromLatin1(t.expected)) << t.name;
    }
}

TEST(DateSetters, ReplacingGivesNoDateOutOfRange)
{
    const auto c = berlin();
    const Date april = local(c, 2024, 4, 10, 9);
    // April has 30 days, so 31 is refused instead of becoming 1 May.
    EXPECT_FALSE(april.replacing(C::day, 31, c));
    EXPECT_FALSE(april.replacing(C::year, 0, c));
    EXPECT_FALSE(april.replacing(C::month, 0, c));
    EXPECT_FALSE(april.replacing(C::day, std::numeric_limits<int64_t>::max(), c));
    // Weekdays run from 1 to 7.
    EXPECT_FALSE(april.replacing(C::weekday, 8, c));
    EXPECT_EQ(W(april.replacing(C::day, 30, c), c), u"2024-04-30 09:00:00");
    // Year 2025 is valid in itself, so 29 February falls back to the 28th, as with the setter.
    EXPECT_EQ(W(local(c, 2024, 2, 29).replacing(C::year, 2025, c), c), u"2025-02-28 00:00:00");
    // Wednesday 10 April: Monday of the same week.
    EXPECT_EQ(W(april.replacing(C::weekday, 2, c), c), u"2024-04-08 09:00:00");
    // The place within the quarter is kept: April is the first month of quarter 2, so quarter 4
    // gives October, on the same day and at the same time.
    EXPECT_EQ(W(april.replacing(C::quarter, 4, c), c), u"2024-10-10 09:00:00");
}

TEST(DateAdjustment, ShiftCarriesIntoHigherUnits)
{
    const auto c = berlin();
    const Date date = local(c, 2024, 1, 31, 22, 30);
    // February 2024 has no 31st, so the result is its last day and does not run over into March.
    EXPECT_EQ(W(date.shifted(C::month, 1, c), c), u"2024-02-29 22:30:00");
    EXPECT_EQ(W(date.shifted(C::hour, 3, c), c), u"2024-02-01 01:30:00");
    // Borrows from the hour: 22:30 less 31 minutes is 21:59.
    EXPECT_EQ(W(date.shifted(C::minute, -31, c), c), u"2024-01-31 21:59:00");
    EXPECT_EQ(W(date.shifted(C::weekOfYear, 1, c), c), u"2024-02-07 22:30:00");
    EXPECT_EQ(W(date.shifted(C::year, -1, c), c), u"2023-01-31 22:30:00");
    // A quarter counts as three months: 31 January leads to April, which ends on the 30th.
    EXPECT_EQ(W(date.shifted(C::quarter, 1, c), c), u"2024-04-30 22:30:00");
    EXPECT_EQ(W(date.previousDay(c), c), u"2024-01-30 22:30:00");
    EXPECT_EQ(W(date.nextDay(c), c), u"2024-02-01 22:30:00");
    // A count the calendar cannot add leaves the date as it is.
    EXPECT_EQ(date.shifted(C::day, std::numeric_limits<int64_t>::max(), c), date);
    Date moved = date;
    // shift changes the object itself, whereas shifted returns a new date.
    moved.shift(C::day, 2, c);
    EXPECT_EQ(W(moved, c), u"2024-02-02 22:30:00");
    // Fractions of a second survive calendar arithmetic.
    const Date fine(local(c, 2024, 1, 31).timeIntervalSinceReferenceDate() + 0.0004);
    // The added 0.0004 s is less than a millisecond and would vanish if the sum went through whole
    // milliseconds. Near this date a double resolves about a ten-millionth of a second, hence the
    // tolerance.
    EXPECT_NEAR(fine.shifted(C::month, 1, c).timeIntervalSinceReferenceDate() -
                    local(c, 2024, 2, 29).timeIntervalSinceReferenceDate(), 0.0004, 1e-6);
}

// The minute alone decides; seconds are ignored. 10:12:59 is closer to 10:15 but goes down to
// 10:10, because minute 12 is below the threshold of 13. In the same way 10:07:59 goes down to the
// full hour and 10:08 up to the quarter.
TEST(DateAdjustment, RoundingAtEachThreshold)
{
    const auto c = berlin();
    struct Case {
        Date (Date::*round)(const DateContext &) const;
        int hour, minute, second;
        const char *expected;
    };
    // The cases sit on both sides of a threshold. Those late in the evening, such as 23:58 to five
    // minutes, must carry into the next day.
    const Case cases[] = {
        {&Date::roundedToFiveMinutes, 10, 12, 59, "2024-05-17 10:10:00"},
        {&Date::roundedToFiveMinutes, 10, 13, 0, "2024-05-17 10:15:00"},
        {&Date::roundedToFiveMinutes, 23, 58, 0, "2024-05-18 00:00:00"},
        {&Date::roundedToTenMinutes, 10, 14, 0, "2024-05-17 10:10:00"},
        {&Date::roundedToTenMinutes, 10, 15, 0, "2024-05-17 10:20:00"},
        {&Date::roundedToQuarterHour, 10, 7, 59, "2024-05-17 10:00:00"},
        {&Date::roundedToQuarterHour, 10, 8, 0, "2024-05-17 10:15:00"},
        {&Date::roundedToHalfHour, 10, 14, 0, "2024-05-17 10:00:00"},
        {&Date::roundedToHalfHour, 10, 15, 0, "2024-05-17 10:30:00"},
        {&Date::roundedToHalfHour, 23, 45, 0, "2024-05-18 00:00:00"},
        {&Date::roundedToHour, 10, 29, 59, "2024-05-17 10:00:00"},
        {&Date::roundedToHour, 10, 30, 0, "2024-05-17 11:00:00"},
        {&Date::roundedToHour, 23, 30, 0, "2024-05-18 00:00:00"},
    };
    for (const Case &t : cases) {
        // Starts 0.4 s into the second, so the check for zero nanoseconds below shows that
        // rounding clears the fraction.
        const Date date = local(c, 2024, 5, 17, t.hour, t.minute, t.second, 400'000'000);
        const Date result = (date.*t.round)(c);
        EXPECT_EQ(W(result, c), QString::fromLatin1(t.expected)) << t.hour << ":" << t.minute << ":" << t.second;
        EXPECT_EQ(result.nanosecond(c), 0);
    }
}

TEST(DateAdjustment, StartAndLastSecondOfEachUnit)
{
    const auto c = berlin(); // en_US weeks begin on Sunday
    // The 0.3 s must be gone from both results, even for the unit of one second, where start and
    // last second coincide.
    const Date date = local(c, 2024, 5, 15, 10, 20, 30, 300'000'000); // a Wednesday
    struct Case {
        C unit;
        const char *start;
        const char *last;
    };
    // The last second is one whole second before the next unit begins, such as 10:59:59 for the
    // hour, and not the last representable instant. Era, weekday, quarter and nanosecond have
    // neither a start nor an end here and give no date, so callers must check the result.
    const Case cases[] = {
        {C::second, "2024-05-15 10:20:30", "2024-05-15 10:20:30"},
        {C::minute, "2024-05-15 10:20:00", "2024-05-15 10:20:59"},
        {C::hour, "2024-05-15 10:00:00", "2024-05-15 10:59:59"},
        {C::day, "2024-05-15 00:00:00", "2024-05-15 23:59:59"},
        {C::weekOfYear, "2024-05-12 00:00:00", "2024-05-18 23:59:59"},
        {C::weekOfMonth, "2024-05-12 00:00:00", "2024-05-18 23:59:59"},
        {C::month, "2024-05-01 00:00:00", "2024-05-31 23:59:59"},
        {C::year, "2024-01-01 00:00:00", "2024-12-31 23:59:59"},
        {C::era, "none", "none"},
        {C::weekday, "none", "none"},
        {C::quarter, "none", "none"},
        {C::nanosecond, "none", "none"},
    };
    for (const Case &t : cases) {
        EXPECT_EQ(W(date.start(t.unit, c), c), QString::fromLatin1(t.start)) << int(t.unit);
        const auto last = date.lastSecond(t.unit, c);
        EXPECT_EQ(W(last, c), QString::fromLatin1(t.last)) << int(t.unit);
        // Units without an end have nothing to read; their absence was already compared as "none".
        if (last) {
            EXPECT_EQ(last->nanosecond(c), 0) << int(t.unit);
        }
    }
    EXPECT_EQ(W(local(c, 2024, 1, 31, 12).lastSecond(C::month, c), c), u"2024-01-31 23:59:59");
    // Leap year: the month must end on the 29th.
    EXPECT_EQ(W(local(c, 2024, 2, 10).lastSecond(C::month, c), c), u"2024-02-29 23:59:59");
    // Weeks start on the locale's first weekday: Monday in Germany.
    const auto german = context("de_DE", "Europe/Berlin");
    // The same Wednesday, 15 May, belongs to a week that starts on Monday the 13th here and on
    // Sunday the 12th under en_US.
    EXPECT_EQ(W(date.start(C::weekOfYear, german), german), u"2024-05-13 00:00:00");
}

TEST(DateComparison, BetweenAndWithinInBothOrders)
{
    const auto c = berlin();
    const Date a = local(c, 2024, 5, 1);
    const Date b = local(c, 2024, 5, 3);
    const Date middle = local(c, 2024, 5, 2);
    // The two bounds may come in either order; the last argument says whether the bounds
    // themselves count.
    EXPECT_TRUE(middle.liesBetween(a, b, false));
    EXPECT_TRUE(middle.liesBetween(b, a, false));
    EXPECT_FALSE(a.liesBetween(a, b, false));
    EXPECT_TRUE(a.liesBetween(a, b, true));
    EXPECT_TRUE(b.liesBetween(a, b, true));
    EXPECT_FALSE(local(c, 2024, 5, 4).liesBetween(a, b, true));

    // The distance counts in both directions: the dates are two days apart, so 2 is enough and 1
    // is not, whichever date asks.
    EXPECT_TRUE(a.liesWithin(2, C::day, b, c));
    EXPECT_TRUE(b.liesWithin(2, C::day, a, c));
    EXPECT_FALSE(a.liesWithin(1, C::day, b, c));
    EXPECT_FALSE(b.liesWithin(1, C::day, a, c));
    // From 1 to 3 May no full month has passed, so a limit of 0 months holds.
    EXPECT_TRUE(a.liesWithin(0, C::month, b, c));
    EXPECT_TRUE(a.liesWithin(48, C::hour, b, c));
    // The limit is inclusive: 48 hours lie between the dates, so 48 passes and 47 fails.
    EXPECT_FALSE(a.liesWithin(47, C::hour, b, c));

    // Elapsed values are fractional and signed: the argument is the earlier point. 36 hours give
    // 1.5 days, and -36 hours when the roles are swapped.
    EXPECT_DOUBLE_EQ(Date(36 * 3600).elapsedDays(Date(0)), 1.5);
    EXPECT_DOUBLE_EQ(Date(0).elapsedHours(Date(36 * 3600)), -36);
    EXPECT_DOUBLE_EQ(Date(90).elapsedMinutes(Date(0)), 1.5);
}

TEST(DateComparison, AgainstNow)
{
    const auto base = berlin();
    // Sets the present to 10:00 on this day, so the answers below are the same whenever the test
    // runs.
    const auto c = at(base, local(base, 2024, 5, 15, 10)); // Wednesday
    EXPECT_TRUE(local(c, 2024, 5, 15, 23, 59).fallsToday(c));
    // Yesterday is a calendar day and not the last 24 hours: 00:01 on the 14th is almost 34 hours
    // back.
    EXPECT_TRUE(local(c, 2024, 5, 14, 0, 1).fallsYesterday(c));
    EXPECT_TRUE(local(c, 2024, 5, 16, 23).fallsTomorrow(c));
    EXPECT_FALSE(local(c, 2024, 5, 14).fallsTomorrow(c));
    EXPECT_TRUE(local(c, 2024, 5, 15, 11).isAfterNow(c));
    EXPECT_TRUE(local(c, 2024, 5, 15, 9).isBeforeNow(c));
    // The current week runs from Sunday the 12th to Saturday the 18th, so Sunday the 19th already
    // belongs to the next one.
    EXPECT_TRUE(local(c, 2024, 5, 18).fallsInCurrentWeek(c));
    EXPECT_FALSE(local(c, 2024, 5, 19).fallsInCurrentWeek(c));
    EXPECT_TRUE(local(c, 2024, 5, 31).fallsInCurrentMonth(c));
    // The month number matches but the year does not; comparing months alone would wrongly accept
    // it.
    EXPECT_FALSE(local(c, 2023, 5, 15).fallsInCurrentMonth(c));
    EXPECT_TRUE(local(c, 2024, 1, 1).fallsInCurrentYear(c));
    EXPECT_TRUE(local(c, 2024, 4, 1).fallsInCurrent(C::quarter, c));
    EXPECT_FALSE(local(c, 2024, 3, 31).fallsInCurrent(C::quarter, c));
    // en_US weekend: Saturday and Sunday.
    for (int day = 13; day <= 19; ++day) {
        // The loop runs from Monday the 13th to Sunday the 19th, so the 18th and 19th are the
        // weekend. A day must be exactly one of weekend and workday.
        const bool weekend = day >= 18;
        EXPECT_EQ(local(c, 2024, 5, day, 12).fallsOnWeekend(c), weekend) << day;
        EXPECT_EQ(local(c, 2024, 5, day, 12).fallsOnWorkday(c), !weekend) << day;
    }
}

TEST(DateFormatting, IsoTimestampOfTheReferenceDate)
{
    EXPECT_EQ(Date(0).isoTimestampUTC(), u"2001-01-01T00:00:00.000Z");
    EXPECT_EQ(Date(0.25).isoTimestampUTC(), u"2001-01-01T00:00:00.250Z");
    for (const auto &c : {berlin(), kathmandu()}) {
        // The offset in the text decides the instant; the context's zone must not shift it, which
        // is why both contexts are tried.
        EXPECT_EQ(Date::fromIsoTimestamp(QStringLiteral("2001-01-01T00:00:00.000+0000"), c), Date(0));
        // 05:45 at an offset of +05:45 is midnight UTC, the reference date again.
        EXPECT_EQ(Date::fromIsoTimestamp(QStringLiteral("2001-01-01T05:45:00.000+0545"), c), Date(0));
        // Parsing is strict: milliseconds are required, text after the offset is refused, and an
        // empty string gives no date.
        EXPECT_FALSE(Date::fromIsoTimestamp(QStringLiteral("2001-01-01T00:00:00+0000"), c));
        EXPECT_FALSE(Date::fromIsoTimestamp(QStringLiteral("2001-01-01T00:00:00.000+0000 and more"), c));
        EXPECT_FALSE(Date::fromIsoTimestamp(QString(), c));
    }
}

TEST(DateFormatting, NamesPatternsAndStyles)
{
    const auto en = berlin();
    const auto ja = kathmandu();
    const Date october = local(en, 2024, 10, 2, 15, 20); // a Wednesday
    EXPECT_EQ(october.dayName(Date::DayNameStyle::threeLetters, en), u"Wed");
    EXPECT_EQ(october.dayName(Date::DayNameStyle::oneLetter, en), u"W");
    EXPECT_EQ(october.dayName(Date::DayNameStyle::full, en), u"Wednesday");
    EXPECT_EQ(october.monthName(Date::MonthNameStyle::threeLetters, en), u"Oct");
    EXPECT_EQ(october.monthName(Date::MonthNameStyle::oneLetter, en), u"O");
    EXPECT_EQ(october.monthName(Date::MonthNameStyle::full, en), u"October");
    EXPECT_EQ(october.dayName(Date::DayNameStyle::full, ja), u"水曜日");
    EXPECT_EQ(october.monthName(Date::MonthNameStyle::full, ja), u"10月");

    EXPECT_EQ(october.text(QStringLiteral("yyyy-MM-dd HH:mm"), en), u"2024-10-02 15:20");
    // In October Berlin is still at +02:00: 15:20 there is 13:20 UTC, which is 19:05 in Kathmandu.
    EXPECT_EQ(october.text(QStringLiteral("yyyy-MM-dd HH:mm"), ja), u"2024-10-02 19:05");
    EXPECT_EQ(october.text(DateFormatterStyle::short_, DateFormatterStyle::none, en), u"10/2/24");
    EXPECT_EQ(october.text(DateFormatterStyle::medium, DateFormatterStyle::none, ja), u"2024/10/02");
    // With neither a date nor a time style there is nothing to write, so the text is empty.
    EXPECT_EQ(october.text(DateFormatterStyle::none, DateFormatterStyle::none, en), QString());
    // Compares just the beginning, because the space before PM differs between releases of the
    // locale data.
    EXPECT_TRUE(october.timeText(DateFormatterStyle::short_, en).startsWith(u"3:20"));
    EXPECT_TRUE(october.text(DateFormatterStyle::long_, en).contains(u"October 2, 2024"));
}

TEST(DateConstruction, BuilderAndCompactDay)
{
    const auto base = kathmandu();
    const Date now(737'000'000.123456);
    const auto c = at(base, now);
    // Every argument at its default: the present moment, fraction included.
    const auto present = Date::build({}, c);
    ASSERT_TRUE(present);
    EXPECT_NEAR(present->timeIntervalSinceReferenceDate(), now.timeIntervalSinceReferenceDate(), 1e-5);

    // The calendar has a default as well; clearing it leaves nothing to build with, so no date
    // results.
    DateBuilderArguments noCalendar;
    noCalendar.calendar = std::nullopt;
    EXPECT_FALSE(Date::build(noCalendar, c));

    DateBuilderArguments utcMidnight;
    // The zone in the arguments takes precedence over the context's Kathmandu zone, or the result
    // would not be midnight UTC.
    utcMidnight.timeZone = QStringLiteral("UTC");
    utcMidnight.year = 2001;
    utcMidnight.month = 1;
    utcMidnight.day = 1;
    utcMidnight.hour = 0;
    utcMidnight.minute = 0;
    utcMidnight.second = 0;
    // Each smaller field has to be set too: an untouched nanosecond would keep the fraction of the
    // present moment, and the comparison with Date(0) would fail.
    utcMidnight.nanosecond = 0;
    EXPECT_EQ(Date::build(utcMidnight, c), Date(0));
    // Out-of-range values carry.
    utcMidnight.minute = 60;
    // Unlike the setters, which ignore minute 60, the builder carries it: 00:60 becomes 01:00, or
    // 3600 seconds.
    EXPECT_EQ(Date::build(utcMidnight, c), Date(3600));
    utcMidnight.timeZone = QStringLiteral("Mars/Olympus_Mons");
    // An unknown zone name gives no date; the builder does not fall back to the context's zone.
    EXPECT_FALSE(Date::build(utcMidnight, c));

    // The digits of the number are year, month and day, 2024 02 29, and the result is midnight in
    // the context's zone.
    EXPECT_EQ(W(Date::fromCompactDay(20240229, c), c), u"2024-02-29 00:00:00");
    EXPECT_EQ(Date::fromCompactDay(20240229, c)->hour(c), 0);
    // Here an impossible day does not carry into March; the same goes for a negative number or one
    // with too few digits.
    EXPECT_FALSE(Date::fromCompactDay(20240230, c));
    EXPECT_FALSE(Date::fromCompactDay(-20240101, c));
    EXPECT_FALSE(Date::fromCompactDay(2024, c));

    // 978307200 seconds are the 11323 days from the start of 1970 to the start of 2001, which ties
    // the two ways of counting together.
    EXPECT_EQ(Date::fromSecondsSince1970(978307200), Date(0));
    const QDateTime qt = QDateTime::fromMSecsSinceEpoch(1715940000250, Qt::UTC);
    EXPECT_DOUBLE_EQ(Date::fromQDateTime(qt).secondsSince1970(), 1715940000.25);
    EXPECT_EQ(Date::fromQDateTime(qt).toQDateTime(), qt);
}

TEST(DateRandom, DrawsStayInTheirRange)
{
    // A fixed seed gives the same draws in each run, so a failure can be repeated.
    std::mt19937_64 generator(7);
    const Date lo(100), hi(101);
    for (int i = 0; i < 1000; ++i) {
        const Date open = Date::randomDate(HalfOpenDateRange{lo, hi}, generator);
        EXPECT_GE(open, lo);
        // The upper bound is excluded for the half-open range but allowed for the closed one
        // below.
        EXPECT_LT(open, hi);
        const Date closed = Date::randomDate(ClosedDateRange{lo, hi}, generator);
        EXPECT_GE(closed, lo);
        EXPECT_LE(closed, hi);
    }
    // A closed range with equal bounds still holds one instant, which must be the result. This
    // call and the next also cover the overloads that take no generator.
    EXPECT_EQ(Date::randomDate(ClosedDateRange{lo, lo}), lo);
    const Date system = Date::randomDate(HalfOpenDateRange{lo, hi});
    EXPECT_TRUE(system >= lo && system < hi);
}

// Europe/Berlin springs forward on 2024-03-31 at 02:00 and falls back on 2024-10-27 at 03:00.
TEST(DateDaylightSaving, CalendarUnitsFollowTheWallClock)
{
    const auto c = berlin();
    const Date saturdayNoon = local(c, 2024, 3, 30, 12);
    const Date sundayNoon = saturdayNoon.shifted(C::day, 1, c);
    EXPECT_EQ(W(sundayNoon, c), u"2024-03-31 12:00:00");
    // The clock shows noon on both days, yet only 23 hours have passed, because the night lost
    // one.
    EXPECT_DOUBLE_EQ(sundayNoon.elapsedHours(saturdayNoon), 23);
    // Hours are added as real time: one hour after 01:30 the clock reads 03:30, since the hour
    // from 02:00 does not exist on that day.
    EXPECT_EQ(W(local(c, 2024, 3, 31, 1, 30).shifted(C::hour, 1, c), c), u"2024-03-31 03:30:00");
    // Rounding up from 01:45 would land on 02:00, which is skipped; the next full hour is 03:00.
    EXPECT_EQ(W(local(c, 2024, 3, 31, 1, 45).roundedToHour(c), c), u"2024-03-31 03:00:00");
    EXPECT_EQ(W(sundayNoon.start(C::day, c), c), u"2024-03-31 00:00:00");
    EXPECT_EQ(W(sundayNoon.lastSecond(C::day, c), c), u"2024-03-31 23:59:59");
    EXPECT_DOUBLE_EQ(sundayNoon.lastSecond(C::day, c)->elapsedHours(*sundayNoon.start(C::day, c)), 23 - 1.0 / 3600);

    // In the repeated hour, rounding and starts stay in the same occurrence.
    const Date firstTwo = local(c, 2024, 10, 27, 2, 12); // 02:12 summer time
    // The wall clock shows 02:12 twice that night, so the second one cannot be told from the first
    // by its fields. It is reached by adding 3600 real seconds.
    const Date secondTwo(firstTwo.timeIntervalSinceReferenceDate() + 3600); // 02:12 winter time
    EXPECT_EQ(W(secondTwo, c), u"2024-10-27 02:12:00");
    // Rounding 02:12 to 02:10 must go back two minutes. Picking the other 02:10 would give 58
    // here, or -62 for the second occurrence.
    EXPECT_DOUBLE_EQ(firstTwo.roundedToFiveMinutes(c).elapsedMinutes(firstTwo), -2);
    EXPECT_DOUBLE_EQ(secondTwo.roundedToFiveMinutes(c).elapsedMinutes(secondTwo), -2);
    // The start is 12 minutes back; a start in the first occurrence would be 72 minutes away.
    EXPECT_DOUBLE_EQ(secondTwo.start(C::hour, c)->elapsedMinutes(secondTwo), -12);
    EXPECT_EQ(W(secondTwo.start(C::day, c), c), u"2024-10-27 00:00:00");
    // The day with the repeated hour lasts 25 hours, and its last second begins one second before
    // the end.
    EXPECT_DOUBLE_EQ(secondTwo.lastSecond(C::day, c)->elapsedHours(*secondTwo.start(C::day, c)), 25 - 1.0 / 3600);
}

TEST(DateKathmandu, QuarterHourZoneKeepsLocalUnits)
{
    const auto c = kathmandu();
    const Date date = local(c, 2024, 5, 17, 10, 8, 30);
    EXPECT_EQ(W(date.roundedToQuarterHour(c), c), u"2024-05-17 10:15:00");
    EXPECT_EQ(W(date.start(C::day, c), c), u"2024-05-17 00:00:00");
    // Local midnight is 18:15 UTC on the day before, so a start worked out from UTC days would be
    // wrong.
    EXPECT_EQ(date.start(C::day, c)->isoTimestampUTC(), u"2024-05-16T18:15:00.000Z");
    // 10:00 in Kathmandu is 04:15 UTC; cutting to full UTC hours would give 09:45 local time.
    EXPECT_EQ(W(date.start(C::hour, c), c), u"2024-05-17 10:00:00");
    EXPECT_EQ(W(date.lastSecond(C::year, c), c), u"2024-12-31 23:59:59");
    // Japanese weeks begin on Sunday.
    EXPECT_EQ(W(date.start(C::weekOfYear, c), c), u"2024-05-12 00:00:00");
}

} // namespace
} // namespace varnolt
