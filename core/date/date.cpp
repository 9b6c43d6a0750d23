/*
 * Reads, moves, compares, rounds, formats and parses a date held as one number of seconds from the
 * reference date. Public methods mostly delegate to the file-local helpers, which take a fresh
 * calendar from the given context and leave field arithmetic to calendarmath. Setters and most
 * replacements go through one path: check the range, take the difference from the current value,
 * then shift by it. Helpers report failure as an empty optional, and each public method decides
 * whether that means an unchanged date, the current time, false or no result.
 */
#include "core/date/date.h"

#include "core/date/calendarmath.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <cmath>

namespace varnolt {

namespace cm = calendarmath;

namespace {

constexpr int64_t nanosecondsPerSecond = 1'000'000'000;
constexpr int64_t nanosecondsPerMillisecond = 1'000'000;

// Quarter and nanosecond have no ICU field here and give nothing, so callers must handle those two
// before dereferencing the result. Hours map to the 24-hour field, not the 12-hour one.
std::optional<UCalendarDateFields> fieldOf(CalendarComponent component)
{
    switch (component) {
    case CalendarComponent::era: return UCAL_ERA;
    case CalendarComponent::year: return UCAL_YEAR;
    case CalendarComponent::month: return UCAL_MONTH;
    case CalendarComponent::day: return UCAL_DATE;
    case CalendarComponent::hour: return UCAL_HOUR_OF_DAY;
    case CalendarComponent::minute: return UCAL_MINUTE;
    case CalendarComponent::second: return UCAL_SECOND;
    case CalendarComponent::weekday: return UCAL_DAY_OF_WEEK;
    case CalendarComponent::weekdayOrdinal: return UCAL_DAY_OF_WEEK_IN_MONTH;
    case CalendarComponent::weekOfMonth: return UCAL_WEEK_OF_MONTH;
    case CalendarComponent::weekOfYear: return UCAL_WEEK_OF_YEAR;
    case CalendarComponent::yearForWeekOfYear: return UCAL_YEAR_WOY;
    case CalendarComponent::quarter:
    case CalendarComponent::nanosecond: return std::nullopt;
    }
    return std::nullopt;
}

// A calendar failure reads as 0, so the getters built on this cannot tell a failure from a field
// whose value really is 0, such as minute 0.
int64_t fieldValue(double date, UCalendarDateFields field, const DateContext &context)
{
    auto calendar = context.currentCalendar();
    return cm::field(*calendar, date, field).value_or(0);
}

// Signed overflow is undefined in C++, so the subtraction is checked: the largest int64_t minus -1
// gives nothing instead of a wrapped delta.
std::optional<int64_t> checkedDifference(int64_t value, int64_t current)
{
    int64_t delta = 0;
    if (__builtin_sub_overflow(value, current, &delta))
        return std::nullopt;
    return delta;
}

// Adding a huge count can reach infinity, and a date that is already NaN stays NaN; both give
// nothing, so callers keep their old value or report failure.
std::optional<double> checkedSum(double date, double seconds)
{
    const double result = date + seconds;
    return std::isfinite(result) ? std::optional(result) : std::nullopt;
}

// The exact-duration units need no calendar: ICU adds them as elapsed time too, and doing it here
// keeps counts beyond 32 bits.
std::optional<double> shiftedSeconds(double date, CalendarComponent component, int64_t count, const DateContext &context)
{
    switch (component) {
    // A double has limited resolution: near 700,000,000 seconds its neighbours lie about 119
    // nanoseconds apart, so the sum lands on the nearest representable step and a very small shift
    // can leave the date as it was.
    case CalendarComponent::nanosecond: return checkedSum(date, double(count) / 1e9);
    case CalendarComponent::second: return checkedSum(date, double(count));
    case CalendarComponent::minute: return checkedSum(date, double(count) * 60);
    case CalendarComponent::hour: return checkedSum(date, double(count) * 3600);
    // A quarter is shifted as three calendar months, so -2 quarters becomes -6 months. The product
    // is checked before the calendar sees it.
    case CalendarComponent::quarter: {
        int64_t months = 0;
        if (__builtin_mul_overflow(count, int64_t(3), &months))
            return std::nullopt;
        auto calendar = context.currentCalendar();
        return cm::add(*calendar, date, UCAL_MONTH, months);
    }
    // Dereferencing the field is valid here because nanosecond and quarter, the two components
    // without one, have their own cases above.
    default: {
        auto calendar = context.currentCalendar();
        return cm::add(*calendar, date, *fieldOf(component), count);
    }
    }
}

// The values a settable component can take in the next larger unit around `date`.
std::optional<std::pair<int64_t, int64_t>> settableRange(double date, CalendarComponent component,
                                                        const DateContext &context)
{
    if (component == CalendarComponent::nanosecond)
        return std::pair<int64_t, int64_t>{0, nanosecondsPerSecond - 1};
    auto calendar = context.currentCalendar();
    if (auto range = cm::actualRange(*calendar, date, *fieldOf(component)))
        return std::pair<int64_t, int64_t>{range->first, range->second};
    return std::nullopt;
}

// Nanosecond and quarter are computed rather than looked up, which also keeps the dereference
// below valid for the remaining components.
int64_t componentValue(double date, CalendarComponent component, const DateContext &context)
{
    if (component == CalendarComponent::nanosecond)
        return cm::nanosecond(date);
    if (component == CalendarComponent::quarter)
        return Date(date).quarter(context);
    return fieldValue(date, *fieldOf(component), context);
}

// The setters' rule: a value within the component's range moves the date by the difference.
std::optional<double> movedTo(double date, CalendarComponent component, int64_t value, const DateContext &context)
{
    // Years have no range check against a larger unit; they only have to be positive, and the
    // calendar decides whether the shifted date exists. The era is left to the calendar as well.
    if (component == CalendarComponent::year) {
        if (value <= 0)
            return std::nullopt;
    } else {
        const auto range = settableRange(date, component, context);
        if (!range || value < range->first || value > range->second)
            return std::nullopt;
    }
    const auto delta = checkedDifference(value, componentValue(date, component, context));
    if (!delta)
        return std::nullopt;
    return shiftedSeconds(date, component, *delta, context);
}

// Supports second, minute, hour, day, both week components, month and year. Era, quarter,
// nanosecond, weekday, weekday ordinal and year for week of year have no start here and give
// nothing.
std::optional<double> startOf(double date, CalendarComponent component, const DateContext &context)
{
    const double fraction = double(cm::nanosecond(date)) / 1e9;
    auto calendar = context.currentCalendar();
    // Hour, minute and second starts are computed as elapsed time so that they stay in the same
    // occurrence of an hour that a zone change repeats.
    switch (component) {
    case CalendarComponent::second: return cm::wholeSecond(date);
    case CalendarComponent::minute:
    case CalendarComponent::hour: {
        const auto second = cm::field(*calendar, date, UCAL_SECOND);
        const auto minute = cm::field(*calendar, date, UCAL_MINUTE);
        if (!second || !minute)
            return std::nullopt;
        // The fraction has to go along with the seconds, or the start would keep a sub-second
        // rest. At 10:17:42.25 the minute start is 42.25 seconds back, and the hour start another
        // 17 * 60 = 1020 seconds.
        const double intoMinute = *second + fraction;
        return date - intoMinute - (component == CalendarComponent::hour ? *minute * 60.0 : 0.0);
    }
    case CalendarComponent::day: return cm::startOfDay(*calendar, date);
    // Both week components share one start, the calendar's first weekday, so a week that crosses a
    // month or year boundary is not cut there.
    case CalendarComponent::weekOfYear:
    case CalendarComponent::weekOfMonth: return cm::startOfWeek(*calendar, date);
    case CalendarComponent::month:
    case CalendarComponent::year: {
        const auto era = cm::field(*calendar, date, UCAL_ERA);
        const auto year = cm::field(*calendar, date, UCAL_YEAR);
        const auto month = cm::field(*calendar, date, UCAL_MONTH);
        if (!era || !year || !month)
            return std::nullopt;
        // The era is passed along so that a year of an earlier era is not rebuilt in another one.
        // Hour, minute, second and nanosecond stay absent and take their first values, which gives
        // midnight in the usual case.
        cm::Fields fields;
        fields.era = *era;
        fields.year = *year;
        fields.month = component == CalendarComponent::month ? *month : 1;
        fields.day = 1;
        return cm::build(*calendar, fields);
    }
    default: return std::nullopt;
    }
}

// The next unit's start, one second back.
std::optional<double> lastSecondOf(double date, CalendarComponent component, const DateContext &context)
{
    auto calendar = context.currentCalendar();
    std::optional<double> next;
    switch (component) {
    case CalendarComponent::second: return cm::wholeSecond(date);
    case CalendarComponent::minute:
        if (auto start = startOf(date, component, context))
            return *start + 59;
        return std::nullopt;
    case CalendarComponent::hour:
        if (auto start = startOf(date, component, context))
            return *start + 3599;
        return std::nullopt;
    // A day may last 23 or 25 hours around a zone change, so adding 86399 seconds to its start
    // would miss the end; the start of the following day is exact.
    case CalendarComponent::day:
        if (auto tomorrow = cm::add(*calendar, date, UCAL_DATE, 1))
            next = cm::startOfDay(*calendar, *tomorrow);
        break;
    case CalendarComponent::weekOfYear:
    case CalendarComponent::weekOfMonth:
        if (auto start = cm::startOfWeek(*calendar, date))
            next = cm::add(*calendar, *start, UCAL_DATE, 7);
        break;
    // Any date within the next month will do, since it is cut back to that month's start: 15 March
    // moves to 15 April, then 1 April 00:00:00, and one second less is 31 March 23:59:59.
    case CalendarComponent::month:
        if (auto later = cm::add(*calendar, date, UCAL_MONTH, 1))
            next = startOf(*later, CalendarComponent::month, context);
        break;
    case CalendarComponent::year:
        if (auto later = cm::add(*calendar, date, UCAL_YEAR, 1))
            next = startOf(*later, CalendarComponent::year, context);
        break;
    default: return std::nullopt;
    }
    if (!next)
        return std::nullopt;
    return *next - 1;
}

// Rounds on the minute alone and drops seconds. A remainder above the threshold goes up, otherwise
// down: with step 5 and threshold 2, 10:13 has remainder 3 and becomes 10:15, while 10:12:59 has
// remainder 2 and becomes 10:10. The date comes back unchanged when its minute start cannot be
// found.
Date rounded(Date date, int64_t step, int64_t threshold, const DateContext &context)
{
    const int64_t minute = date.minute(context);
    const int64_t remainder = minute % step;
    const auto start = startOf(date.timeIntervalSinceReferenceDate(), CalendarComponent::minute, context);
    if (!start)
        return date;
    // Moving up may reach minute 60, for example 10:58 plus 2; as the move is elapsed seconds from
    // the minute start, it simply runs into the next hour.
    const int64_t moveMinutes = remainder > threshold ? step - remainder : -remainder;
    return Date(*start + double(moveMinutes) * 60);
}

// Fixed formats use this locale so that the user's digits, calendar and language do not change the
// text.
icu::Locale posixLocale() { return icu::Locale("en_US_POSIX"); }

std::unique_ptr<icu::SimpleDateFormat> patternFormat(const QString &pattern, const icu::Locale &locale,
                                                     std::unique_ptr<icu::TimeZone> zone)
{
    auto format = cm::patternFormatter(pattern, locale);
    // The formatter takes ownership of the zone, hence the release. When the pattern was rejected
    // the unique_ptr keeps the zone and frees it on return.
    if (format)
        format->adoptTimeZone(zone.release());
    return format;
}

// The platform's parsers are strict: the whole text must match the pattern.
std::optional<Date> parseStrict(const QString &pattern, const QString &text, const icu::Locale &locale,
                                std::unique_ptr<icu::TimeZone> zone)
{
    auto format = patternFormat(pattern, locale, std::move(zone));
    if (!format)
        return std::nullopt;
    // ICU formatters are lenient by default and would carry values such as month 13 into the next
    // year instead of failing.
    format->setLenient(false);
    if (auto date = cm::parse(*format, text))
        return Date(*date);
    return std::nullopt;
}

// The skeleton names only the wanted fields; the generator turns it into the pattern that suits
// the locale, which is then formatted in the context's zone. An ICU failure gives an empty string.
QString templateText(double date, const char16_t *skeleton, const DateContext &context)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = context.currentLocale();
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status))
        return {};
    auto format = patternFormat(dateconv::fromIcu(pattern), locale, context.defaultTimeZone());
    return format ? cm::format(*format, date) : QString();
}

} // namespace

Date Date::now(const DateContext &context) { return Date(context.currentTime()); }

Date Date::fromQDateTime(const QDateTime &dateTime)
{
    // QDateTime counts milliseconds from 1970, so 1500 becomes 1.5 seconds before the move to the
    // reference date; the division is in floating point to keep the milliseconds.
    return Date(double(dateTime.toMSecsSinceEpoch()) / 1000.0 - dateconv::referenceSince1970);
}

QDateTime Date::toQDateTime() const
{
    // Flooring drops anything finer than a millisecond and always goes to the earlier one, also
    // before 1970, where a plain cast would round towards zero: -0.5 becomes -1, not 0.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(dateconv::toUDate(m_seconds))), Qt::UTC);
}

std::unique_ptr<icu::Calendar> Date::currentCalendar(const DateContext &context) { return context.currentCalendar(); }

int64_t Date::era(const DateContext &context) const { return fieldValue(m_seconds, UCAL_ERA, context); }

// Divides the calendar's months into four equal parts. ICU's largest month counts from 0, hence
// the + 1, while month() counts from 1. With 12 months a part is 3: month 3 gives 3 / 3 = 1 and
// month 4 gives 1.33, rounded up to 2.
int64_t Date::quarter(const DateContext &context) const
{
    auto calendar = context.currentCalendar();
    const double m = double(month(context));
    const double n = double(calendar->getMaximum(UCAL_MONTH) + 1);
    return int64_t(std::ceil(m / (n * 0.25)));
}

int64_t Date::weekOfYear(const DateContext &context) const { return fieldValue(m_seconds, UCAL_WEEK_OF_YEAR, context); }
int64_t Date::weekOfMonth(const DateContext &context) const { return fieldValue(m_seconds, UCAL_WEEK_OF_MONTH, context); }
int64_t Date::year(const DateContext &context) const { return fieldValue(m_seconds, UCAL_YEAR, context); }
int64_t Date::month(const DateContext &context) const { return fieldValue(m_seconds, UCAL_MONTH, context); }
int64_t Date::day(const DateContext &context) const { return fieldValue(m_seconds, UCAL_DATE, context); }
// ICU numbers weekdays from Sunday as 1 to Saturday as 7, whatever the calendar's first weekday
// is.
int64_t Date::weekday(const DateContext &context) const { return fieldValue(m_seconds, UCAL_DAY_OF_WEEK, context); }
int64_t Date::hour(const DateContext &context) const { return fieldValue(m_seconds, UCAL_HOUR_OF_DAY, context); }
int64_t Date::minute(const DateContext &context) const { return fieldValue(m_seconds, UCAL_MINUTE, context); }
int64_t Date::second(const DateContext &context) const { return fieldValue(m_seconds, UCAL_SECOND, context); }
int64_t Date::nanosecond(const DateContext &) const { return cm::nanosecond(m_seconds); }
int64_t Date::millisecond(const DateContext &context) const { return nanosecond(context) / nanosecondsPerMillisecond; }
double Date::secondsSince1970() const { return m_seconds + dateconv::referenceSince1970; }

// This and the setters below leave the date untouched when the value is refused or the move fails;
// use replacing() to learn of the failure. setDay(31) on an April date, for instance, changes
// nothing.
void Date::setYear(int64_t value, const DateContext &context)
{
    m_seconds = movedTo(m_seconds, CalendarComponent::year, value, context).value_or(m_seconds);
}
void Date::setMonth(int64_t value, const DateContext &context)
{
    m_seconds = movedTo(m_seconds, CalendarComponent::month, value, context).value_or(m_seconds);
}
void Date::setDay(int64_t value, const DateContext &context)
{
    m_seconds = movedTo(m_seconds, CalendarComponent::day, value, context).value_or(m_seconds);
}
void Date::setHour(int64_t value, const DateContext &context)
{
    m_seconds = movedTo(m_seconds, CalendarComponent::hour, value, context).value_or(m_seconds);
}
void Date::setMinute(int64_t value, const DateContext &context)
{
    m_seconds = movedTo(m_seconds, CalendarComponent::minute, value, context).value_or(m_seconds);
}
void Date::setSecond(int64_t value, const DateContext &context)
{
    m_seconds = movedTo(m_seconds, CalendarComponent::second, value, context).value_or(m_seconds);
}
void Date::setNanosecond(int64_t value, const DateContext &context)
{
    m_seconds = movedTo(m_seconds, CalendarComponent::nanosecond, value, context).value_or(m_seconds);
}

// Replaces the whole sub-second part, so finer digits are lost: 250 gives the whole second plus
// 0.25. Values from 0 to 999 are accepted; 1000 equals a full second in nanoseconds and is
// ignored, as are negative or overflowing values.
void Date::setMillisecond(int64_t value, const DateContext &)
{
    int64_t ns = 0;
    if (__builtin_mul_overflow(value, nanosecondsPerMillisecond, &ns) || ns < 0 || ns >= nanosecondsPerSecond)
        return;
    m_seconds = cm::wholeSecond(m_seconds) + double(ns) / 1e9;
}

bool Date::isAfterNow(const DateContext &context) const { return m_seconds > context.currentTime(); }
bool Date::isBeforeNow(const DateContext &context) const { return m_seconds < context.currentTime(); }

bool Date::fallsToday(const DateContext &context) const { return fallsInCurrent(CalendarComponent::day, context); }

// Shifts the current time by one calendar day and compares day starts, so the time of day plays no
// part and days of 23 or 25 hours are handled.
bool Date::fallsYesterday(const DateContext &context) const
{
    const Date yesterday = Date(context.currentTime()).shifted(CalendarComponent::day, -1, context);
    return start(CalendarComponent::day, context) == yesterday.start(CalendarComponent::day, context);
}

bool Date::fallsTomorrow(const DateContext &context) const
{
    const Date tomorrow = Date(context.currentTime()).shifted(CalendarComponent::day, 1, context);
    return start(CalendarComponent::day, context) == tomorrow.start(CalendarComponent::day, context);
}

bool Date::fallsOnWeekend(const DateContext &context) const
{
    auto calendar = context.currentCalendar();
    UErrorCode status = U_ZERO_ERROR;
    const bool weekend = calendar->isWeekend(dateconv::toUDate(m_seconds), status);
    // An ICU failure reads as not a weekend, and fallsOnWorkday, its plain negation, then answers
    // true.
    return U_SUCCESS(status) && weekend;
}

bool Date::fallsOnWorkday(const DateContext &context) const { return !fallsOnWeekend(context); }
bool Date::fallsInCurrentWeek(const DateContext &context) const { return fallsInCurrent(CalendarComponent::weekOfYear, context); }
bool Date::fallsInCurrentMonth(const DateContext &context) const { return fallsInCurrent(CalendarComponent::month, context); }
bool Date::fallsInCurrentYear(const DateContext &context) const { return fallsInCurrent(CalendarComponent::year, context); }

// The clock is read once, so all comparisons in a call use the same current time. Components with
// a start compare starts; the others compare field values together with the larger units needed to
// tell them apart.
bool Date::fallsInCurrent(CalendarComponent component, const DateContext &context) const
{
    const Date now(context.currentTime());
    switch (component) {
    case CalendarComponent::nanosecond: return m_seconds == now.m_seconds;
    // A weekday or its ordinal alone would recur in other weeks or months, so both are narrowed to
    // the same day.
    case CalendarComponent::weekday:
    case CalendarComponent::weekdayOrdinal: return start(CalendarComponent::day, context) == now.start(CalendarComponent::day, context);
    // A quarter number repeats each year and a year number can repeat in another era, so all three
    // have to match.
    case CalendarComponent::quarter: return year(context) == now.year(context) && era(context) == now.era(context) && quarter(context) == now.quarter(context);
    case CalendarComponent::era:
    case CalendarComponent::yearForWeekOfYear: {
        const auto field = *fieldOf(component);
        return fieldValue(m_seconds, field, context) == fieldValue(now.m_seconds, field, context) &&
               era(context) == now.era(context);
    }
    default: {
        const auto mine = start(component, context);
        // The check for a value is needed because two empty optionals compare equal, which would
        // turn a failure into a match.
        return mine && mine == now.start(component, context);
    }
    }
}

// Multiplies the signs of both comparisons, so the bounds may come in either order: strictly
// between them gives -1 * -1 or 1 * 1, both 1, and outside gives -1. On a bound the product is 0,
// which only the inclusive form accepts.
bool Date::liesBetween(Date first, Date second, bool inclusive) const
{
    const auto sign = [](double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); };
    const int p = sign(first.m_seconds, m_seconds) * sign(m_seconds, second.m_seconds);
    return inclusive ? p >= 0 : p > 0;
}

// The distance counts whole units in either direction, so a remainder is ignored: five months are
// 5 / 3 = 1 quarter and lie within a count of 1, six months do not. A failed calculation answers
// false.
bool Date::liesWithin(uint64_t count, CalendarComponent component, Date other, const DateContext &context) const
{
    std::optional<int64_t> units;
    switch (component) {
    case CalendarComponent::nanosecond: {
        const double ns = std::trunc((other.m_seconds - m_seconds) * 1e9);
        // The limit stays just under the int64_t maximum of about 9.22e18, since casting a larger
        // double is undefined. NaN fails the comparison too, leaving units empty.
        if (std::fabs(ns) < 9.2e18)
            units = int64_t(ns);
        break;
    }
    case CalendarComponent::quarter: {
        auto calendar = context.currentCalendar();
        if (auto months = cm::difference(*calendar, m_seconds, other.m_seconds, UCAL_MONTH))
            units = *months / 3;
        break;
    }
    default: {
        auto calendar = context.currentCalendar();
        units = cm::difference(*calendar, m_seconds, other.m_seconds, *fieldOf(component));
    }
    }
    if (!units)
        return false;
    // Negating in unsigned arithmetic is defined even for the smallest int64_t, whose magnitude
    // has no signed counterpart.
    const uint64_t magnitude = *units < 0 ? uint64_t(0) - uint64_t(*units) : uint64_t(*units);
    return magnitude <= count;
}

double Date::elapsedSeconds(Date since) const { return m_seconds - since.m_seconds; }
double Date::elapsedMinutes(Date since) const { return elapsedSeconds(since) / 60; }
double Date::elapsedHours(Date since) const { return elapsedSeconds(since) / 3600; }
// Counts days of exactly 86400 seconds without a calendar, so midnight to midnight across a
// 23-hour day gives about 0.958.
double Date::elapsedDays(Date since) const { return elapsedSeconds(since) / 86400; }

// A shift that fails returns the date unchanged, with no sign of it to the caller; shift()
// inherits this.
Date Date::shifted(CalendarComponent component, int64_t count, const DateContext &context) const
{
    return Date(shiftedSeconds(m_seconds, component, count, context).value_or(m_seconds));
}

void Date::shift(CalendarComponent component, int64_t count, const DateContext &context)
{
    *this = shifted(component, count, context);
}

// Unlike the setters this reports a refused value as an empty result. Three paths exist:
// components the setters share go through movedTo, quarters through a month shift, and the rest
// through the calendar's own field setting.
std::optional<Date> Date::replacing(CalendarComponent component, int64_t value, const DateContext &context) const
{
    switch (component) {
    case CalendarComponent::year:
    case CalendarComponent::month:
    case CalendarComponent::day:
    case CalendarComponent::hour:
    case CalendarComponent::minute:
    case CalendarComponent::second:
    case CalendarComponent::nanosecond:
        if (auto moved = movedTo(m_seconds, component, value, context))
            return Date(*moved);
        return std::nullopt;
    case CalendarComponent::quarter: {
        if (value < 1 || value > 4)
            return std::nullopt;
        // The limits above keep the difference between -3 and 3, so it cannot overflow. From
        // quarter 2 to quarter 4 it is 2, which shifts the date by six months.
        const auto result = shiftedSeconds(m_seconds, component, value - quarter(context), context);
        return result ? std::optional(Date(*result)) : std::nullopt;
    }
    default: {
        // The other components are set by the calendar within their own range, which keeps the
        // lower components and moves the higher ones as needed.
        auto calendar = context.currentCalendar();
        const auto field = *fieldOf(component);
        const auto range = cm::actualRange(*calendar, m_seconds, field);
        if (!range || value < range->first || value > range->second)
            return std::nullopt;
        const auto result = cm::set(*calendar, m_seconds, field, value);
        return result ? std::optional(Date(*result)) : std::nullopt;
    }
    }
}

// On failure this and nextDay() fall back to the current time, whereas shifted() would return the
// same date.
Date Date::previousDay(const DateContext &context) const
{
    const auto result = shiftedSeconds(m_seconds, CalendarComponent::day, -1, context);
    return result ? Date(*result) : now(context);
}

Date Date::nextDay(const DateContext &context) const
{
    const auto result = shiftedSeconds(m_seconds, CalendarComponent::day, 1, context);
    return result ? Date(*result) : now(context);
}

// Each threshold is the last remainder that still rounds down, (step - 1) / 2 in whole numbers: 2
// of 5, 4 of 10, 7 of 15 and 14 of 30. With even steps the exact half therefore goes up.
Date Date::roundedToFiveMinutes(const DateContext &context) const { return rounded(*this, 5, 2, context); }
Date Date::roundedToTenMinutes(const DateContext &context) const { return rounded(*this, 10, 4, context); }
Date Date::roundedToQuarterHour(const DateContext &context) const { return rounded(*this, 15, 7, context); }
Date Date::roundedToHalfHour(const DateContext &context) const { return rounded(*this, 30, 14, context); }

Date Date::roundedToHour(const DateContext &context) const
{
    const auto base = startOf(m_seconds, CalendarComponent::hour, context);
    if (!base)
        return *this;
    // Only the minute decides: 10:29:59 goes back to 10:00 and 10:30:00 forward to 11:00.
    return Date(*base + (minute(context) >= 30 ? 3600 : 0));
}

std::optional<Date> Date::start(CalendarComponent component, const DateContext &context) const
{
    if (auto result = startOf(m_seconds, component, context))
        return Date(*result);
    return std::nullopt;
}

std::optional<Date> Date::lastSecond(CalendarComponent component, const DateContext &context) const
{
    if (auto result = lastSecondOf(m_seconds, component, context))
        return Date(*result);
    return std::nullopt;
}

QString Date::isoTimestampUTC() const
{
    auto format = patternFormat(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSS"), posixLocale(),
                                std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(u"GMT")));
    // The Z is appended as plain text, which is correct only because the formatter was given the
    // GMT zone above.
    return format ? cm::format(*format, m_seconds) + u'Z' : QString();
}

QString Date::text(const QString &pattern, const DateContext &context) const
{
    auto format = patternFormat(pattern, context.currentLocale(), context.defaultTimeZone());
    return format ? cm::format(*format, m_seconds) : QString();
}

QString Date::text(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle, const DateContext &context) const
{
    // With neither a date nor a time part there is nothing to write, so ICU is not asked.
    if (dateStyle == DateFormatterStyle::none && timeStyle == DateFormatterStyle::none)
        return {};
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(cm::icuStyle(dateStyle), cm::icuStyle(timeStyle), context.currentLocale()));
    if (!format)
        return {};
    // The formatter takes ownership of the zone; without this step it would use ICU's process-wide
    // default zone instead of the context's.
    format->adoptTimeZone(context.defaultTimeZone().release());
    return cm::format(*format, m_seconds);
}

QString Date::text(DateFormatterStyle style, const DateContext &context) const { return text(style, style, context); }

QString Date::timeText(DateFormatterStyle style, const DateContext &context) const
{
    return text(DateFormatterStyle::none, style, context);
}

QString Date::dayName(DayNameStyle style, const DateContext &context) const
{
    switch (style) {
    case DayNameStyle::threeLetters: return templateText(m_seconds, u"EEE", context);
    case DayNameStyle::oneLetter: return templateText(m_seconds, u"EEEEE", context);
    case DayNameStyle::full: return templateText(m_seconds, u"EEEE", context);
    }
    return {};
}

QString Date::monthName(MonthNameStyle style, const DateContext &context) const
{
    switch (style) {
    case MonthNameStyle::threeLetters: return templateText(m_seconds, u"MMM", context);
    case MonthNameStyle::oneLetter: return templateText(m_seconds, u"MMMMM", context);
    case MonthNameStyle::full: return templateText(m_seconds, u"MMMM", context);
    }
    return {};
}

// Each argument has three states: left at its default, given as empty, or given with a value. A
// default is filled from the context, while an empty component stays absent and takes its first
// value, so defaulting the hour means the current hour and an empty hour means 0.
std::optional<Date> Date::build(const DateBuilderArguments &arguments, const DateContext &context)
{
    std::shared_ptr<const icu::Calendar> given;
    if (arguments.calendar.isDefault())
        given = context.currentCalendar();
    else if (arguments.calendar.value())
        given = *arguments.calendar.value();
    // Reached with a null pointer when the calendar was explicitly given as empty; unlike other
    // empty arguments, that yields no date.
    if (!given)
        return std::nullopt;
    // Works on a copy because the zone is replaced below and the caller's calendar must stay as it
    // is.
    std::unique_ptr<icu::Calendar> calendar(given->clone());
    // A defaulted zone replaces even the one a given calendar carries. To keep the calendar's own
    // zone, the argument has to be explicitly empty, in which case neither branch runs.
    if (arguments.timeZone.isDefault())
        calendar->adoptTimeZone(context.defaultTimeZone().release());
    else if (arguments.timeZone.value()) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(dateconv::toIcu(*arguments.timeZone.value())));
        // ICU answers an unknown id with GMT; a zone that does not exist gives no date instead.
        if (!zone || *zone == icu::TimeZone::getUnknown())
            return std::nullopt;
        calendar->adoptTimeZone(zone.release());
    }

    // One reading of the clock for every defaulted component, so that they agree.
    const double now = context.currentTime();
    // Defaulted components are read with the context's calendar and its zone, also when another
    // calendar or zone was given for building the date.
    auto nowCalendar = context.currentCalendar();
    const auto valueOf = [&](const DateBuilderArgument<int64_t> &argument, UCalendarDateFields field) -> std::optional<int64_t> {
        if (!argument.isDefault())
            return argument.value();
        return cm::field(*nowCalendar, now, field);
    };
    cm::Fields fields;
    fields.era = valueOf(arguments.era, UCAL_ERA);
    fields.year = valueOf(arguments.year, UCAL_YEAR);
    fields.month = valueOf(arguments.month, UCAL_MONTH);
    fields.day = valueOf(arguments.day, UCAL_DATE);
    fields.hour = valueOf(arguments.hour, UCAL_HOUR_OF_DAY);
    fields.minute = valueOf(arguments.minute, UCAL_MINUTE);
    fields.second = valueOf(arguments.second, UCAL_SECOND);
    fields.nanosecond = arguments.nanosecond.isDefault() ? std::optional<int64_t>(cm::nanosecond(now))
                                                         : arguments.nanosecond.value();
    if (auto date = cm::build(*calendar, fields))
        return Date(*date);
    return std::nullopt;
}

// The pattern ends in a zone field, so the text has to carry its own offset, and milliseconds are
// part of it as well. The posix locale keeps parsing independent of the user's settings.
std::optional<Date> Date::fromIsoTimestamp(const QString &text, const DateContext &context)
{
    return parseStrict(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSSZ"), text, posixLocale(), context.defaultTimeZone());
}

Date Date::fromSecondsSince1970(double seconds) { return Date(seconds - dateconv::referenceSince1970); }

// Reads the decimal digits as year, month and day: 20240315 is 15 March 2024 at the start of the
// day in the context's zone. Strict parsing refuses 20241315, whose month 13 does not exist.
std::optional<Date> Date::fromCompactDay(int64_t day, const DateContext &context)
{
    return parseStrict(QStringLiteral("yyyyMMdd"), QString::number(day), context.currentLocale(), context.defaultTimeZone());
}

// Both range forms draw from the system generator; the overloads they call take the generator as
// an argument, so a seeded one can be passed there for repeatable results.
Date Date::randomDate(HalfOpenDateRange range) { return randomDate(range, *QRandomGenerator::system()); }
Date Date::randomDate(ClosedDateRange range) { return randomDate(range, *QRandomGenerator::system()); }

} // namespace varnolt
