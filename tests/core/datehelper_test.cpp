/*
 * Checks the date helper's relative texts, comparisons, adjustments, parsing, formatting and
 * formatter cache against fixed expectations. Most tests build a context whose current moment is
 * set by hand, so "today" or "last week" does not depend on when they run. They pass that context
 * to each helper call and compare wall-clock text or optional dates, with an empty optional
 * standing for a refused input. Tables of cases hold the boundary values, and separate tests cover
 * a quarter-hour time zone, daylight saving changes and eight threads formatting at once.
 */
#include "core/date/datehelper.h"

#include "datetestsupport.h"

#include <gtest/gtest.h>

#include <QHash>

#include <unicode/smpdtfmt.h>

#include <thread>

namespace varnolt {
namespace {

using namespace datetest;
using namespace datehelper;
using Cmp = DateComparisonType;
using Adj = DateAdjustmentType;

// A refused date becomes the text "none", so a table can expect failure in the same column as a
// wall-clock text and no empty optional is dereferenced.
QString W(const std::optional<Date> &date, const DateContext &c) { return date ? wall(*date, c) : QStringLiteral("none"); }

// The adjustment functions take a calendar beside the context, so a test can pass one built from
// another locale. The caller owns the result and keeps it alive during the calls.
std::unique_ptr<icu::Calendar> calendarOf(const DateContext &c) { return c.currentCalendar(); }

// Keeps two cases apart: an unknown key gives an empty optional, while a key stored with an empty
// text gives an optional that holds that empty text. The translation test relies on both.
class FakeTable final : public TextTable {
public:
    explicit FakeTable(QHash<QString, QString> texts) : m_texts(std::move(texts)) {}
    std::optional<QString> lookup(QStringView key) const override
    {
        const auto found = m_texts.constFind(key.toString());
        if (found == m_texts.constEnd())
            return std::nullopt;
        return *found;
    }

private:
    QHash<QString, QString> m_texts;
};

// Now: Wednesday 2024-05-22 12:00 in Berlin.
DateContext berlinNow() { return at(berlin(), local(berlin(), 2024, 5, 22, 12)); }

// Positive seconds lie in the past and negative ones in the future, measured from the context's
// now. Leaving out the strings asks for the default texts, which is a different input from passing
// an empty map.
std::optional<QString> relative(double secondsAgo, const DateContext &c,
                                const std::optional<std::map<RelativeTimeType, QString>> &strings = {})
{
    return toStringWithRelativeTime(Date(*c.now - secondsAgo), strings, c);
}

TEST(RelativeTime, DefaultTextsAtEachThreshold)
{
    const auto c = berlinNow();
    // A fixed 86400 seconds, not a calendar day. Over a daylight saving change a multiple of it
    // shifts the wall-clock time, so the dates noted beside the rows are what decides the week,
    // month and year rows.
    const double day = 86400;
    struct Case {
        double secondsAgo;
        const char *expected;
    };
    // The kind is chosen from the unrounded distance and the number is rounded afterwards. So 59.6
    // seconds still counts as seconds and reads "60 seconds ago", and 3599 seconds is 59.98
    // minutes and reads "60 minutes ago". Ten seconds exactly still belongs to "just now", while
    // 10.4 does not. The row at -13 days falls on 4 June, two calendar weeks ahead, yet expects
    // "next week"; from 15 days on the rows count calendar weeks.
    const Case cases[] = {
        {0, "in a few seconds"},
        {10, "just now"},
        {-10, "in a few seconds"},
        {10.4, "10 seconds ago"},
        {59.6, "60 seconds ago"},
        {-30, "in 30 seconds"},
        {60, "1 minute ago"},
        {90, "1 minute ago"},
        {-119, "in 1 minute"},
        {120, "2 minutes ago"},
        {150, "3 minutes ago"}, // 2.5 rounds up
        {3599, "60 minutes ago"},
        {-3599, "in 60 minutes"},
        {3600, "last hour"},
        {5000, "last hour"},
        {-7199, "next hour"},
        {7200, "2 hours ago"},
        {day - 1, "24 hours ago"},
        {-(day - 1), "in 24 hours"},
        {day, "yesterday"},
        {-1.9 * day, "tomorrow"},
        {84 * 3600, "4 days ago"}, // 3.5 days: 84 hours, 3.5 rounds up
        {-5 * day, "in 5 days"},
        {7 * day, "last week"},
        {10 * day, "last week"},
        {-13 * day, "next week"},
        {20 * day, "3 weeks ago"}, // Thursday 2 May: three calendar weeks back
        {-20 * day, "in 3 weeks"},
        {15 * day, "2 weeks ago"}, // Tuesday 7 May, not last week's
        {29 * day, "last month"}, // 23 April
        {66 * day, "2 months ago"}, // 17 March
        {-30 * day, "next month"}, // 21 June
        {-40 * day, "in 2 months"}, // 1 July
        {-100 * day, "in 3 months"}, // 30 August
        {200 * day, "last year"}, // 4 November 2023
        {800 * day, "2 years ago"},
        {-300 * day, "next year"},
        {-1000 * day, "in 3 years"},
    };
    for (const Case &t : cases)
        EXPECT_EQ(relative(t.secondsAgo, c).value_or(QStringLiteral("none")), QString::fromUtf8(t.expected)) << t.secondsAgo;
}

TEST(RelativeTime, FortyDaysAgoInEarlyJanuaryIsLastYear)
{
    // Forty days before 5 January 2025 is 26 November 2024. That is two calendar months back, but
    // the change of year takes precedence over the month count.
    const auto c = at(berlin(), local(berlin(), 2025, 1, 5, 12));
    EXPECT_EQ(relative(40 * 86400, c), u"last year");
    // Asks for the kind as well as the text, so that the two functions cannot drift apart.
    EXPECT_EQ(relativeTimeType(Date(*c.now - 40 * 86400), c), RelativeTimeType::oneYearPast);
}

TEST(RelativeTime, CallerTextsNeverReachPrintf)
{
    const auto c = berlinNow();
    using R = RelativeTimeType;
    // Texts with stray percent signs and conversions that would read missing arguments if they
    // were handed to printf as a format.
    const std::map<R, QString> texts = {
        {R::minutesPast, QStringLiteral("%s and %d: %.f min, 100%, %.f again")},
        {R::minutesFuture, QStringLiteral("in %f minutes")},
        {R::hoursPast, QStringLiteral("%.0f h")},
        {R::oneMinutePast, QStringLiteral("%.f %s one minute")},
        {R::daysPast, QStringLiteral("no number here %")},
    };
    // 150 seconds is 2.5 minutes, rounded to 3. The first number placeholder takes the value;
    // "%s", "%d", the bare percent sign and the second "%.f" stay as written.
    EXPECT_EQ(relative(150, c, texts), u"%s and %d: 3 min, 100%, %.f again");
    // The placeholder's own precision is kept: "%f" without one writes six decimals, but of the
    // already rounded 3, not of 2.5.
    EXPECT_EQ(relative(-150, c, texts), u"in 3.000000 minutes");
    EXPECT_EQ(relative(7200, c, texts), u"2 h");
    EXPECT_EQ(relative(90, c, texts), u"%.f %s one minute"); // a kind without a number: as written
    EXPECT_EQ(relative(3 * 86400, c, texts), u"no number here %");
    // A missing kind or an empty dictionary falls back to the default text.
    EXPECT_EQ(relative(30, c, texts), u"30 seconds ago");
    // An empty map is still a given dictionary, so it must take the fallback for each kind and not
    // yield empty text.
    EXPECT_EQ(relative(30, c, std::map<R, QString>{}), u"30 seconds ago");
}

TEST(RelativeTime, DefaultTextsComeFromTheTranslatedTable)
{
    auto c = berlinNow();
    // The keys are the English default texts themselves, placeholder included. The number is
    // filled in after the lookup, so "%.f minutes ago" is found whatever the count.
    c.texts = std::make_shared<FakeTable>(QHash<QString, QString>{
        {QStringLiteral("%.f minutes ago"), QStringLiteral("vor %.f Minuten")},
        {QStringLiteral("just now"), QStringLiteral("gerade eben")},
        {QStringLiteral("yesterday"), QString()},
    });
    EXPECT_EQ(relative(150, c), u"vor 3 Minuten");
    EXPECT_EQ(relative(5, c), u"gerade eben");
    EXPECT_EQ(relative(86400, c), u"yesterday"); // an empty translation is an unfinished one
    // This text has no entry in the table, so the English default is used even though its past
    // counterpart is translated.
    EXPECT_EQ(relative(-150, c), u"in 3 minutes");
    EXPECT_EQ(defaultText(RelativeTimeType::oneWeekFuture, c), u"next week");
}

TEST(DateCompare, EqualDatesAndNow)
{
    const auto c = berlinNow();
    const Date now(*c.now);
    // Both comparisons include equality: a date is at once earlier and later than itself in this
    // sense. Code that needs a strict order cannot rely on either one alone.
    EXPECT_TRUE(compare(now, Cmp::isEarlier(now), c));
    EXPECT_TRUE(compare(now, Cmp::isLater(now), c));
    EXPECT_FALSE(compare(Date(*c.now + 1), Cmp::isEarlier(now), c));
    // Kinds measured against the context's now need no reference date, so the second member stays
    // empty.
    EXPECT_TRUE(compare(now, {Cmp::Kind::isInThePast, {}}, c));
    EXPECT_TRUE(compare(now, {Cmp::Kind::isInTheFuture, {}}, c));
    EXPECT_TRUE(compare(local(c, 2024, 5, 22, 0), {Cmp::Kind::isToday, {}}, c));
    // With this context's locale the week runs from Sunday 19 to Saturday 25 May, so the 25th is
    // the last day inside and the 26th the first outside.
    EXPECT_TRUE(compare(local(c, 2024, 5, 25), {Cmp::Kind::isThisWeek, {}}, c));
    EXPECT_FALSE(compare(local(c, 2024, 5, 26), {Cmp::Kind::isThisWeek, {}}, c));
    EXPECT_TRUE(compare(local(c, 2024, 5, 1), {Cmp::Kind::isThisMonth, {}}, c));
    EXPECT_TRUE(compare(local(c, 2024, 12, 31), {Cmp::Kind::isThisYear, {}}, c));
    // Week 21 of 2024 and week 21 of 2023 are not the same week.
    const Date a = local(c, 2024, 5, 22);
    const Date b = local(c, 2023, 5, 24);
    // Guards the next check: unless both dates carry the same week number, a comparison that
    // forgot the year would pass unnoticed.
    ASSERT_EQ(component(a, DateComponentType::week, c), component(b, DateComponentType::week, c));
    EXPECT_FALSE(compare(a, Cmp::isSameWeek(b), c));
    // Sunday 19 May opens the week that holds Wednesday the 22nd. With a Monday start the two
    // would lie in different weeks.
    EXPECT_TRUE(compare(a, Cmp::isSameWeek(local(c, 2024, 5, 19)), c));
    EXPECT_TRUE(compare(a, Cmp::isSameDay(local(c, 2024, 5, 22, 23, 59)), c));
    EXPECT_TRUE(compare(a, Cmp::isSameMonth(local(c, 2024, 5, 1)), c));
    EXPECT_FALSE(compare(a, Cmp::isSameYear(b), c));
}

TEST(DateCompare, NextAndLastLookTheirOwnWay)
{
    const auto c = berlinNow();
    const Date yesterday = local(c, 2024, 5, 21, 9);
    const Date tomorrow = local(c, 2024, 5, 23, 9);
    struct Case {
        Cmp::Kind kind;
        Date date;
        bool expected;
    };
    // Each kind gets one date on its own side of now and one on the opposite side. A check that
    // measured distance without direction would accept both and fail on the second.
    const Case cases[] = {
        {Cmp::Kind::isTomorrow, tomorrow, true},
        {Cmp::Kind::isTomorrow, yesterday, false},
        {Cmp::Kind::isYesterday, yesterday, true},
        {Cmp::Kind::isYesterday, tomorrow, false},
        {Cmp::Kind::isNextWeek, local(c, 2024, 5, 28), true},
        {Cmp::Kind::isNextWeek, local(c, 2024, 5, 15), false},
        {Cmp::Kind::isLastWeek, local(c, 2024, 5, 15), true},
        {Cmp::Kind::isLastWeek, local(c, 2024, 5, 28), false},
        {Cmp::Kind::isNextMonth, local(c, 2024, 6, 1), true},
        {Cmp::Kind::isNextMonth, local(c, 2024, 4, 30), false},
        {Cmp::Kind::isLastMonth, local(c, 2024, 4, 30), true},
        {Cmp::Kind::isLastMonth, local(c, 2024, 6, 1), false},
        {Cmp::Kind::isNextYear, local(c, 2025, 1, 1), true},
        {Cmp::Kind::isNextYear, local(c, 2023, 12, 31), false},
        {Cmp::Kind::isLastYear, local(c, 2023, 12, 31), true},
        {Cmp::Kind::isLastYear, local(c, 2025, 1, 1), false},
    };
    for (const Case &t : cases)
        EXPECT_EQ(compare(t.date, {t.kind, {}}, c), t.expected) << int(t.kind) << " " << qPrintable(wall(t.date, c));
}

TEST(DateCompare, WeekendIsSaturdayAndSunday)
{
    const auto c = berlinNow();
    // Covers one whole week, so each weekday is tried once, and the two kinds must be exact
    // opposites on each of them.
    for (int day = 19; day <= 25; ++day) { // Sunday 19 to Saturday 25 May 2024
        const bool weekend = day == 19 || day == 25;
        EXPECT_EQ(compare(local(c, 2024, 5, day, 12), {Cmp::Kind::isWeekend, {}}, c), weekend) << day;
        EXPECT_EQ(compare(local(c, 2024, 5, day, 12), {Cmp::Kind::isWeekday, {}}, c), !weekend) << day;
    }
}

TEST(DateAdjust, NearestMinuteAndHour)
{
    const auto c = berlinNow();
    const auto calendar = calendarOf(c);
    struct Case {
        Adj adjustment;
        int hour, minute, second;
        const char *expected;
    };
    // Only the unit itself is rounded; smaller units do not count. So 10:07:30 with a step of 15
    // rounds 7 / 15 down to 10:00 and keeps its 30 seconds, and 10:40:25 to the nearest hour is
    // 10:00:25. A step above the unit's size acts as 60 minutes or 24 hours: with 90, minute 30
    // gives 30 / 60 = 0.5, which rounds up to 11:00, where 30 / 90 would round down. Steps of zero
    // and the negative minute step give no date.
    const Case cases[] = {
        {Adj::nearestMinute(15), 10, 7, 30, "2024-05-17 10:00:30"},
        {Adj::nearestMinute(15), 10, 8, 0, "2024-05-17 10:15:00"},
        {Adj::nearestMinute(15), 10, 53, 0, "2024-05-17 11:00:00"},
        {Adj::nearestMinute(90), 10, 29, 0, "2024-05-17 10:00:00"},
        {Adj::nearestMinute(90), 10, 30, 0, "2024-05-17 11:00:00"},
        {Adj::nearestMinute(0), 10, 30, 0, "none"},
        {Adj::nearestMinute(-5), 10, 30, 0, "none"},
        {Adj::nearestHour(1), 10, 40, 25, "2024-05-17 10:00:25"},
        {Adj::nearestHour(6), 14, 59, 0, "2024-05-17 12:00:00"},
        {Adj::nearestHour(6), 15, 0, 0, "2024-05-17 18:00:00"},
        {Adj::nearestHour(2), 23, 0, 0, "2024-05-18 00:00:00"},
        {Adj::nearestHour(30), 12, 0, 0, "2024-05-18 00:00:00"},
        {Adj::nearestHour(0), 12, 0, 0, "none"},
    };
    for (const Case &t : cases) {
        // The half second is there to show that a fraction does not tip the rounding.
        const Date date = local(c, 2024, 5, 17, t.hour, t.minute, t.second, 500'000'000);
        EXPECT_EQ(W(dateFor(date, t.adjustment, *calendar, c), c), QString::fromLatin1(t.expected))
            << t.adjustment.value << " at " << t.hour << ":" << t.minute;
    }
}

TEST(DateAdjust, StartsAndEndsOfUnits)
{
    const auto c = berlinNow();
    const auto us = calendarOf(c);
    // The context stays the same while the calendar changes, which shows that the first day of the
    // week comes from the calendar argument. Wednesday 15 May goes back to Sunday the 12th with
    // one and to Monday the 13th with the other.
    const auto german = calendarOf(context("de_DE", "Europe/Berlin"));
    const Date wednesday = local(c, 2024, 5, 15, 15, 20, 10);
    const Date may17 = local(c, 2024, 5, 17, 15, 20, 10);
    // Week and month boundaries move the day and keep the time of day. Day and year boundaries
    // also set the time, to 00:00:00 or 23:59:59.
    EXPECT_EQ(W(dateFor(wednesday, Adj::startOfWeek, *us, c), c), u"2024-05-12 15:20:10");
    EXPECT_EQ(W(dateFor(wednesday, Adj::endOfWeek, *us, c), c), u"2024-05-18 15:20:10");
    EXPECT_EQ(W(dateFor(wednesday, Adj::startOfWeek, *german, c), c), u"2024-05-13 15:20:10");
    EXPECT_EQ(W(dateFor(may17, Adj::startOfDay, *us, c), c), u"2024-05-17 00:00:00");
    EXPECT_EQ(W(dateFor(may17, Adj::endOfDay, *us, c), c), u"2024-05-17 23:59:59");
    EXPECT_EQ(W(dateFor(may17, Adj::startOfMonth, *us, c), c), u"2024-05-01 15:20:10");
    EXPECT_EQ(W(dateFor(may17, Adj::endOfMonth, *us, c), c), u"2024-05-31 15:20:10");
    // 2024 is a leap year, so a fixed length for February would give the 28th here.
    EXPECT_EQ(W(dateFor(local(c, 2024, 2, 3, 8), Adj::endOfMonth, *us, c), c), u"2024-02-29 08:00:00");
    EXPECT_EQ(W(dateFor(may17, Adj::startOfYear, *us, c), c), u"2024-01-01 00:00:00");
    EXPECT_EQ(W(dateFor(may17, Adj::endOfYear, *us, c), c), u"2024-12-31 23:59:59");
    // Tomorrow and yesterday count from today, whatever the date's own day.
    const Date lastMonth = local(c, 2024, 4, 3, 8);
    // The date contributes its time of day alone: 3 April at 08:00 becomes 23 May at 08:00, since
    // now is 22 May.
    EXPECT_EQ(W(dateFor(lastMonth, Adj::tomorrow, *us, c), c), u"2024-05-23 08:00:00");
    EXPECT_EQ(W(dateFor(lastMonth, Adj::yesterday, *us, c), c), u"2024-05-21 08:00:00");
    // Built dates carry no fraction of a second.
    EXPECT_EQ(dateFor(Date(may17.timeIntervalSinceReferenceDate() + 0.7), Adj::startOfMonth, *us, c)->nanosecond(c), 0);

    EXPECT_EQ(W(adjust(may17, DateComponentType::month, 1, c), c), u"2024-06-17 15:20:10");
    EXPECT_EQ(W(adjust(may17, DateComponentType::week, -1, c), c), u"2024-05-10 15:20:10");
    EXPECT_EQ(W(adjust(may17, DateComponentType::minute, 40, c), c), u"2024-05-17 16:00:10");
    // The arguments after the date are hour, minute, second, day and month. The empty optional
    // keeps the date's own value, here minute 20, and the year, which is not given, stays 2024.
    EXPECT_EQ(W(adjust(may17, 9, std::nullopt, 0, 2, 3, c), c), u"2024-03-02 09:20:00");
}

TEST(DateComponentsOfHelper, WeeksDaysAndDifferences)
{
    const auto c = berlinNow();
    const Date may17 = local(c, 2023, 5, 17, 15); // a Wednesday
    // Weekdays count from Sunday as 1, so Wednesday is 4.
    EXPECT_EQ(component(may17, DateComponentType::weekday, c), 4);
    EXPECT_EQ(firstDayOfWeek(may17, c), 14);
    EXPECT_EQ(firstDayOfNextWeek(may17, c), 21);
    // Friday 1 March 2024 belongs to the week that starts on Sunday 25 February, so the result can
    // be larger than the date's own day.
    EXPECT_EQ(firstDayOfWeek(local(c, 2024, 3, 1, 0, 30), c), 25); // across February's end
    EXPECT_EQ(numberOfDaysInMonth(may17, c), 31);
    EXPECT_EQ(numberOfDaysInMonth(local(c, 2024, 2, 1), c), 29);

    const Date base = local(c, 2024, 5, 17, 10);
    // Minutes count elapsed time cut towards zero: 90 seconds is 1 and -90 seconds is -1, not -2.
    EXPECT_EQ(since(Date(base.timeIntervalSinceReferenceDate() + 90), base, DateComponentType::minute, c), 1);
    EXPECT_EQ(since(Date(base.timeIntervalSinceReferenceDate() - 90), base, DateComponentType::minute, c), -1);
    // Days, weeks, months and years count calendar boundaries crossed, not elapsed length. These
    // two moments are two minutes apart, with one midnight between them.
    EXPECT_EQ(since(local(c, 2024, 5, 18, 0, 1), local(c, 2024, 5, 17, 23, 59), DateComponentType::day, c), 1);
    EXPECT_EQ(since(local(c, 2024, 1, 1), local(c, 2023, 12, 31), DateComponentType::year, c), 1);
    // One month for November to December and one for December to January, although barely a month
    // has passed.
    EXPECT_EQ(since(local(c, 2024, 1, 1), local(c, 2023, 11, 30), DateComponentType::month, c), 2);
    EXPECT_EQ(since(local(c, 2024, 5, 19), local(c, 2024, 5, 18), DateComponentType::week, c), 1);
    EXPECT_EQ(componentFlags().size(), 9);
}

TEST(DateHelperKathmandu, LocalDaysAtAQuarterHourOffset)
{
    // Now: 2024-05-17 00:10 in Kathmandu, which is 2024-05-16 18:25 UTC.
    const auto c = at(kathmandu(), local(kathmandu(), 2024, 5, 17, 0, 10));
    const auto calendar = calendarOf(c);
    // In UTC this is 18:05 on 16 May, the same UTC day as now. Comparing UTC days would call it
    // today.
    const Date lateYesterday = local(c, 2024, 5, 16, 23, 50);
    EXPECT_TRUE(compare(lateYesterday, {Cmp::Kind::isYesterday, {}}, c));
    EXPECT_FALSE(compare(lateYesterday, {Cmp::Kind::isToday, {}}, c));
    EXPECT_EQ(relative(20 * 60, c), u"20 minutes ago");
    EXPECT_EQ(W(dateFor(lateYesterday, Adj::startOfDay, *calendar, c), c), u"2024-05-16 00:00:00");
    // Local midnight on the 16th lies 5:45 hours before UTC midnight, hence 18:15 on the 15th.
    EXPECT_EQ(dateFor(lateYesterday, Adj::startOfDay, *calendar, c)->isoTimestampUTC(), u"2024-05-15T18:15:00.000Z");
    EXPECT_EQ(W(dateFor(lateYesterday, Adj::nearestHour(1), *calendar, c), c), u"2024-05-16 23:00:00");
    // 50 / 20 = 2.5 rounds to 3 steps, which is minute 60; that carries through the hour into the
    // next day.
    EXPECT_EQ(W(dateFor(lateYesterday, Adj::nearestMinute(20), *calendar, c), c), u"2024-05-17 00:00:00");
    // Counted from today, the 17th, not from the date's own 16th. The result is the 18th with the
    // time 23:50 kept.
    EXPECT_EQ(W(dateFor(lateYesterday, Adj::tomorrow, *calendar, c), c), u"2024-05-18 23:50:00");
    EXPECT_EQ(component(Date(*c.now), DateComponentType::day, c), 17);
    // The Japanese locale must leave the ISO text untouched.
    EXPECT_EQ(toString(Date(*c.now), DateFormatType::isoDateTime, TimeZoneType::local, icu::Locale("ja_JP"), c),
              u"2024-05-17T00:10:00+05:45");
    EXPECT_EQ(toString(Date(*c.now), DateStyleType::medium, c), u"2024/05/17 0:10:00");
}

// Europe/Berlin springs forward on 2024-03-31 at 02:00 and falls back on 2024-10-27 at 03:00.
TEST(DateHelperDaylightSaving, DerivedDatesKeepTheWallClock)
{
    const auto c = at(berlin(), local(berlin(), 2024, 3, 31, 12));
    const auto calendar = calendarOf(c);
    const Date saturdayNoon = local(c, 2024, 3, 30, 12);
    // From Saturday noon to Sunday noon only 23 hours pass, because one hour is skipped. The
    // relative text follows elapsed time, while the next check follows the calendar and still says
    // yesterday.
    EXPECT_EQ(relative(Date(*c.now).elapsedSeconds(saturdayNoon), c), u"23 hours ago");
    EXPECT_TRUE(compare(saturdayNoon, {Cmp::Kind::isYesterday, {}}, c));
    // One day is added as a calendar day. Adding 24 hours would give 13:00.
    EXPECT_EQ(W(adjust(saturdayNoon, DateComponentType::day, 1, c), c), u"2024-03-31 12:00:00");
    EXPECT_EQ(W(dateFor(Date(*c.now), Adj::startOfDay, *calendar, c), c), u"2024-03-31 00:00:00");
    EXPECT_EQ(W(dateFor(local(c, 2024, 3, 31, 1, 40), Adj::nearestHour(1), *calendar, c), c), u"2024-03-31 01:00:00");
    // 01:60 is 02:00, which the change skips: the first valid moment after it.
    EXPECT_EQ(W(dateFor(local(c, 2024, 3, 31, 1, 50), Adj::nearestMinute(30), *calendar, c), c), u"2024-03-31 03:00:00");
    // This day lasts 25 hours. Midnight plus 86399 seconds would stop at 22:59:59.
    EXPECT_EQ(W(dateFor(local(c, 2024, 10, 27, 1, 0), Adj::endOfDay, *calendar, c), c), u"2024-10-27 23:59:59");
    // The week's first day at 00:30 lies on its own day even though a day of 23 hours is between.
    EXPECT_EQ(firstDayOfWeek(local(c, 2024, 4, 2, 0, 30), c), 31);
    EXPECT_EQ(firstDayOfNextWeek(local(c, 2024, 10, 26, 23, 30), c), 27);
}

TEST(DateParse, EachKind)
{
    const auto c = berlinNow();
    const icu::Locale en("en_US");
    // Most rows below spell this same moment in another format, so one number checks them against
    // each other.
    const Date instant = Date::fromSecondsSince1970(1715941230); // 2024-05-17 10:20:30 UTC
    struct Case {
        DateFormatType format;
        TimeZoneType zone;
        const char *text;
        std::optional<Date> expected;
    };
    // Missing fields take their first value: "2024" is 1 January at midnight. An offset written in
    // the text wins over the zone argument, as in 16:05:30+05:45; the zone fills in where the text
    // has none, so 12:20:30 with 7200 seconds is 10:20:30 UTC. Text left over after the pattern
    // gives no date, and neither do zones of 20 or -19 hours. In the dotNet kind, 1500
    // milliseconds is 1.5 seconds, and the offset behind it does not move the moment.
    const Case cases[] = {
        {DateFormatType::isoYear, TimeZoneType::utc, "2024", Date::fromSecondsSince1970(1704067200)},
        {DateFormatType::isoYearMonth, TimeZoneType::utc, "2024-05", Date::fromSecondsSince1970(1714521600)},
        {DateFormatType::isoDate, TimeZoneType::utc, "2024-05-17", Date::fromSecondsSince1970(1715904000)},
        {DateFormatType::isoDate, TimeZoneType::local, "2024-05-17", local(c, 2024, 5, 17)},
        {DateFormatType::isoDate, TimeZoneType::utc, "2024-05-17T10:20:30Z", std::nullopt},
        {DateFormatType::isoDateTime, TimeZoneType::utc, "2024-05-17T10:20:30Z", instant},
        {DateFormatType::isoDateTime, TimeZoneType::utc, "2024-05-17T16:05:30+05:45", instant},
        {DateFormatType::isoDateTimeFull, TimeZoneType::utc, "2024-05-17T10:20:30.250Z",
         Date(instant.timeIntervalSinceReferenceDate() + 0.25)},
        {DateFormatType::rss, TimeZoneType::utc, "Fri, 17 May 2024 10:20:30 GMT", instant},
        {DateFormatType::rss, TimeZoneType::utc, "Fri, 17 May 2024 10:20:30 Z", instant},
        {DateFormatType::rss, TimeZoneType::utc, "Fri, 17 May 2024 12:20:30 +0200", instant},
        {DateFormatType::altRSS, TimeZoneType::utc, "17 May 2024 10:20:30 Z", instant},
        {DateFormatType::httpHeader, TimeZoneType::utc, "Fri, 17 05 2024 10:20:30 GMT", instant},
        {DateFormatType::standard, TimeZoneType::utc, "Fri May 17 10:20:30 +0000 2024", instant},
        {DateFormatType::custom(QStringLiteral("dd.MM.yyyy HH:mm:ss")), TimeZoneType::custom(7200), "17.05.2024 12:20:30", instant},
        {DateFormatType::custom(QStringLiteral("dd.MM.yyyy")), TimeZoneType::custom(20 * 3600), "17.05.2024", std::nullopt},
        {DateFormatType::isoDate, TimeZoneType::custom(-19 * 3600), "2024-05-17", std::nullopt},
        {DateFormatType::dotNet, TimeZoneType::utc, "/Date(1500)/", Date::fromSecondsSince1970(1.5)},
        {DateFormatType::dotNet, TimeZoneType::utc, "/Date(1500+0200)/", Date::fromSecondsSince1970(1.5)},
        {DateFormatType::dotNet, TimeZoneType::utc, "\\/Date(1500)\\/", Date::fromSecondsSince1970(1.5)},
        {DateFormatType::dotNet, TimeZoneType::utc, "{\"at\":\"\\/Date(1500-0330)\\/\"}", Date::fromSecondsSince1970(1.5)},
        {DateFormatType::dotNet, TimeZoneType::utc, "/Date()/", std::nullopt},
    };
    for (const Case &t : cases) {
        const auto parsed = fromString(QString::fromUtf8(t.text), t.format, t.zone, en, false, c);
        EXPECT_EQ(parsed, t.expected) << t.text << " as " << qPrintable(t.format.stringFormat());
    }
    // Empty text must give no date for each of these kinds, including a custom one whose pattern
    // is empty as well.
    for (const auto &format : {DateFormatType::isoYear, DateFormatType::isoDate, DateFormatType::isoDateTimeFull,
                               DateFormatType::dotNet, DateFormatType::rss, DateFormatType::altRSS,
                               DateFormatType::httpHeader, DateFormatType::standard, DateFormatType::custom(QString())})
        EXPECT_FALSE(fromString(QString(), format, TimeZoneType::utc, en, true, c)) << qPrintable(format.stringFormat());
}

TEST(DateFormat, EachKindReadsBack)
{
    const icu::Locale en("en_US");
    const Date instant = Date::fromSecondsSince1970(1715941230.25);
    // Two contexts with different zones and locales must give the same texts here, because zone
    // and locale are passed in explicitly.
    for (const auto &c : {berlinNow(), kathmandu()}) {
        EXPECT_EQ(toString(instant, DateFormatType::isoDateTime, TimeZoneType::utc, en, c), u"2024-05-17T10:20:30Z");
        // 20700 seconds is 5:45 hours, so 10:20:30 becomes 16:05:30. The quarter second appears in
        // this kind, while the kind above drops it.
        EXPECT_EQ(toString(instant, DateFormatType::isoDateTimeFull, TimeZoneType::custom(20700), en, c),
                  u"2024-05-17T16:05:30.250+05:45");
        EXPECT_EQ(toString(instant, DateFormatType::rss, TimeZoneType::utc, en, c), u"Fri, 17 May 2024 10:20:30 +0000");
        EXPECT_EQ(toString(instant, DateFormatType::standard, TimeZoneType::custom(3600), en, c),
                  u"Fri May 17 11:20:30 +0100 2024");
        // An offset of a full day is refused when writing, as oversized offsets are when reading.
        EXPECT_FALSE(toString(instant, DateFormatType::rss, TimeZoneType::custom(86400), en, c));
        // A whole second is needed for the round trip: the kinds that write no fraction would
        // otherwise read back a different date.
        const Date whole = Date::fromSecondsSince1970(1715941230);
        for (const auto &format : {DateFormatType::isoDateTime, DateFormatType::isoDateTimeFull, DateFormatType::rss,
                                   DateFormatType::altRSS, DateFormatType::httpHeader, DateFormatType::standard}) {
            // -12600 seconds is -3:30 hours, which tests the sign together with an offset that is
            // not a whole hour.
            for (const auto &zone : {TimeZoneType::utc, TimeZoneType::local, TimeZoneType::custom(-12600)}) {
                const auto text = toString(whole, format, zone, en, c);
                ASSERT_TRUE(text) << qPrintable(format.stringFormat());
                EXPECT_EQ(fromString(*text, format, zone, en, false, c), whole) << qPrintable(*text);
            }
        }
    }
}

TEST(DateFormat, DotNetWriterReadsBack)
{
    const icu::Locale en("en_US");
    const auto k = kathmandu();
    const auto b = berlinNow();
    const Date summer = Date::fromSecondsSince1970(1715941230.25);
    // The offset comes from the context's zone at that date, not from the UTC zone argument: +0200
    // in a Berlin summer and +0100 for the winter date below. The milliseconds stay the same in
    // each context.
    EXPECT_EQ(toString(summer, DateFormatType::dotNet, TimeZoneType::utc, en, b), u"/Date(1715941230250+0200)/");
    EXPECT_EQ(toString(summer, DateFormatType::dotNet, TimeZoneType::utc, en, k), u"/Date(1715941230250+0545)/");
    const Date winter = Date::fromSecondsSince1970(1704067200);
    EXPECT_EQ(toString(winter, DateFormatType::dotNet, TimeZoneType::utc, en, b), u"/Date(1704067200000+0100)/");
    const auto st = context("en_US", "America/St_Johns");
    // The last date lies before 1970 and has a fraction, so it gives a negative count, -86400500
    // milliseconds, that must survive the round trip. This zone's offset is negative with a half
    // hour.
    for (const Date date : {summer, winter, Date::fromSecondsSince1970(-86400.5)}) {
        const auto text = toString(date, DateFormatType::dotNet, TimeZoneType::utc, en, st);
        ASSERT_TRUE(text);
        EXPECT_EQ(fromString(*text, DateFormatType::dotNet, TimeZoneType::utc, en, false, st), date) << qPrintable(*text);
    }
}

TEST(DateFormat, NamedStyles)
{
    const auto en = berlinNow();
    const auto ja = kathmandu();
    // The name in text form has no underscore, unlike the enumerator, because short is a C++
    // keyword. Matching is case-sensitive, so "Short" is refused.
    EXPECT_EQ(dateStyleType(u"short"), DateStyleType::short_);
    EXPECT_EQ(dateStyleType(u"veryShortMonth"), DateStyleType::veryShortMonth);
    EXPECT_FALSE(dateStyleType(u"Short"));
    EXPECT_FALSE(dateStyleType(u""));
    // Relies on the enumerators being numbered from 0 without gaps and on veryShortMonth being the
    // last. A style added after it would not be covered by this loop.
    for (int i = 0; i <= int(DateStyleType::veryShortMonth); ++i)
        EXPECT_EQ(dateStyleType(rawValue(DateStyleType(i))), DateStyleType(i));

    const Date second = local(en, 2024, 10, 2, 15, 20); // Wednesday 2 October
    EXPECT_EQ(toString(second, DateStyleType::ordinalDay, en), u"2nd");
    EXPECT_EQ(toString(local(en, 2024, 10, 23), DateStyleType::ordinalDay, en), u"23rd");
    EXPECT_EQ(toString(second, DateStyleType::month, en), u"October");
    EXPECT_EQ(toString(second, DateStyleType::shortMonth, en), u"Oct");
    EXPECT_EQ(toString(second, DateStyleType::veryShortMonth, en), u"O");
    EXPECT_EQ(toString(second, DateStyleType::weekday, en), u"Wednesday");
    EXPECT_EQ(toString(second, DateStyleType::shortWeekday, en), u"Wed");
    EXPECT_EQ(toString(second, DateStyleType::veryShortWeekday, en), u"W");
    EXPECT_EQ(toString(second, DateStyleType::month, ja), u"10月");
    EXPECT_EQ(toString(second, DateStyleType::weekday, ja), u"水曜日");
    // A narrow no-break space, U+202F, stands before PM, as ICU's locale data has it; an ordinary
    // space would not match.
    EXPECT_EQ(toString(second, DateStyleType::short_, en), u"10/2/24, 3:20\u202fPM");
    // 15:20 in Berlin summer time is 13:20 UTC, and 5:45 hours more gives 19:05 in Kathmandu.
    EXPECT_EQ(toString(second, DateStyleType::short_, ja), u"2024/10/02 19:05");
    // Checks the date part alone and leaves the time and zone wording open.
    EXPECT_TRUE(toString(second, DateStyleType::full, en)->startsWith(u"Wednesday, October 2, 2024"));

    // ICU's relative words compare with the real clock.
    icu::Locale english("en_US");
    const auto zone = en.defaultTimeZone();
    // This is why the real current time is used here and not the context's fixed one.
    EXPECT_EQ(toString(Date::now(), DateFormatterStyle::medium, DateFormatterStyle::none, true, *zone, english), u"today");
    EXPECT_EQ(toString(Date(*en.now), DateFormatterStyle::medium, DateFormatterStyle::none, false, *zone, english),
              u"May 22, 2024");
}

TEST(DateParse, DetectsTheFirstDateInText)
{
    const auto c = berlinNow();
    struct Case {
        const char *text;
        std::optional<Date> expected;
    };
    // The earliest date in the text wins, and a full timestamp is taken whole, not cut to its day.
    // A date without a time means local midnight; words such as "at noon" are ignored. "5/17/24"
    // is read month first, following the context's locale. Digits that run on before the date, as
    // in 12024-05-17x, prevent a match.
    const Case cases[] = {
        {"Released 2024-05-17T10:20:30Z to all users", Date::fromSecondsSince1970(1715941230)},
        {"due 2024-05-17, or later", local(c, 2024, 5, 17)},
        {"Last-Modified: Fri, 17 May 2024 10:20:30 GMT", Date::fromSecondsSince1970(1715941230)},
        {"Meeting on May 17, 2024 at noon", local(c, 2024, 5, 17)},
        {"Meeting on 5/17/24", local(c, 2024, 5, 17)},
        {"first 2024-05-17 then 2024-06-01", local(c, 2024, 5, 17)},
        {"version 12024-05-17x", std::nullopt},
        {"nothing to see", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &t : cases)
        EXPECT_EQ(detectFromString(QString::fromUtf8(t.text), c), t.expected) << t.text;
}

TEST(FormatterCache, LeniencyIsPartOfTheKey)
{
    // A cache of its own, so that the build counts start at zero and are not changed by other
    // tests.
    ConcurrentFormatterCache cache;
    const auto zone = berlin().defaultTimeZone();
    const icu::Locale en("en_US");
    auto strict = cache.cachedFormatter(QStringLiteral("yyyy-MM-dd"), *zone, en, false);
    auto lenient = cache.cachedFormatter(QStringLiteral("yyyy-MM-dd"), *zone, en, true);
    ASSERT_TRUE(strict && lenient);
    EXPECT_FALSE(strict->isLenient());
    EXPECT_TRUE(lenient->isLenient());
    // Each key is built once; every later request gets a copy.
    auto again = cache.cachedFormatter(QStringLiteral("yyyy-MM-dd"), *zone, en, false);
    // Three requests but two builds, since the strict key came twice.
    EXPECT_EQ(cache.builtCount(), 2);
    EXPECT_NE(again.get(), strict.get());
    // A caller's change to its copy never reaches the cache.
    again->setLenient(true);
    EXPECT_FALSE(cache.cachedFormatter(QStringLiteral("yyyy-MM-dd"), *zone, en, false)->isLenient());
    EXPECT_EQ(cache.builtCount(), 2);

    // The date operations borrow this thread's copy instead of cloning at every call.
    icu::DateFormat *borrowed = cache.borrowFormatter(QStringLiteral("yyyy-MM-dd"), *zone, en, false);
    // The same pointer twice on one thread shows that no new clone was made. As the formatter is
    // shared by later borrowers on the thread, its settings must be left alone, unlike those of an
    // owned copy.
    EXPECT_EQ(cache.borrowFormatter(QStringLiteral("yyyy-MM-dd"), *zone, en, false), borrowed);
    EXPECT_FALSE(borrowed->isLenient());
    EXPECT_EQ(cache.builtCount(), 2);

    const auto number = cache.cachedNumberFormatter();
    ASSERT_TRUE(number);
    // In ICU patterns five X letters write the offset with a colon, and Z for zero, which gives
    // the +05:45 and Z endings expected in other tests.
    EXPECT_EQ(isoPattern(DateFormatType::isoDateTime), u"yyyy-MM-dd'T'HH:mm:ssXXXXX");
    EXPECT_EQ(DateFormatType::custom(QStringLiteral("a")), DateFormatType::custom(QStringLiteral("a")));
    EXPECT_FALSE(DateFormatType::custom(QStringLiteral("a")) == DateFormatType::custom(QStringLiteral("b")));
}

TEST(FormatterCache, EightThreadsGetTheTextsOfOne)
{
    const icu::Locale locales[] = {icu::Locale("en_US"), icu::Locale("ja_JP"), icu::Locale("de_DE")};
    const TimeZoneType zones[] = {TimeZoneType::utc, TimeZoneType::custom(20700), TimeZoneType::custom(-3600)};
    const DateFormatType formats[] = {DateFormatType::isoDateTimeFull, DateFormatType::rss, DateFormatType::standard,
                                      DateFormatType::isoDate, DateFormatType::custom(QStringLiteral("EEEE d MMMM y HH:mm"))};
    const auto c = berlinNow();
    // Its output depends on the thread number alone, so a sequential run and a concurrent run with
    // the same number must match text for text.
    const auto run = [&](int thread) {
        QStringList texts;
        for (int i = 0; i < 1000; ++i) {
            const Date date(7e8 + 86400.0 * i + 37.0 * thread);
            // The three indexes count like digits, so each block of 45 steps covers all 5 x 3 x 3
            // combinations. Step 52, for example, picks format 2, zone 10 % 3 = 1 and locale 3 % 3
            // = 0.
            const auto &format = formats[i % 5];
            const auto &zone = zones[(i / 5) % 3];
            const auto &locale = locales[(i / 15) % 3];
            QString text = toString(date, format, zone, locale, c).value_or(QStringLiteral("none"));
            if (i % 7 == 0)
                text += toString(date, DateStyleType::ordinalDay, c).value_or(QStringLiteral("none"));
            // Reads the text back, so that parsing and formatting mix on the same thread. The part
            // before the bar may carry an ordinal from the step above and fail to parse; "none" is
            // then as good a result as any, because runs are compared with each other.
            if (i % 11 == 0)
                text += u'|' + fromString(text.section(u'|', 0, 0), format, zone, locale, true, c)
                                  .transform([](Date d) { return QString::number(d.timeIntervalSinceReferenceDate()); })
                                  .value_or(QStringLiteral("none"));
            texts.append(text);
        }
        return texts;
    };
    // The reference texts are made on this thread before any other starts, so concurrency cannot
    // affect them.
    QList<QStringList> expected;
    for (int t = 0; t < 8; ++t)
        expected.append(run(t));
    // Sized before the threads start, so each one assigns to its own element and the list does not
    // grow under them.
    QList<QStringList> results(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. The rest is
    // captured by reference and stays alive until the joins below.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = run(t); });
    // All threads must finish before the results are read, and a std::thread destroyed while still
    // joinable ends the program.
    for (auto &thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(results[t], expected[t]) << t;
}

} // namespace
} // namespace varnolt
