#pragma once

#include "core/date/datecontext.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>

#include <unicode/calendar.h>

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>

namespace varnolt {

/// The calendar units of the date operations (the fields of a calendar date).
enum class CalendarComponent {
    era,
    year,
    month,
    day,
    hour,
    minute,
    second,
    nanosecond,
    weekday,
    weekdayOrdinal,
    quarter,
    weekOfMonth,
    weekOfYear,
    yearForWeekOfYear,
};

/// The platform's formatting styles. Names that are C++ keywords take a trailing underscore.
enum class DateFormatterStyle { none, short_, medium, long_, full };

/// An argument of the date builder: by default that component of now (or the current
/// calendar, or the default time zone); a given value; or `std::nullopt`, no value at all.
template <typename T>
class DateBuilderArgument {
public:
    DateBuilderArgument() = default;
    DateBuilderArgument(T value) : m_isDefault(false), m_value(std::move(value)) {}
    DateBuilderArgument(std::nullopt_t) : m_isDefault(false) {}
    bool isDefault() const { return m_isDefault; }
    const std::optional<T> &value() const { return m_value; }

private:
    bool m_isDefault = true;
    std::optional<T> m_value;
};

/// The arguments of `Date::build`; each left untouched takes its default.
struct DateBuilderArguments {
    DateBuilderArgument<std::shared_ptr<const icu::Calendar>> calendar;
    /// A time zone id; an unknown one gives no date.
    DateBuilderArgument<QString> timeZone;
    DateBuilderArgument<int64_t> era, year, month, day, hour, minute, second, nanosecond;
};

struct HalfOpenDateRange;
struct ClosedDateRange;

/// A point in time: a floating-point count of seconds from the reference date,
/// 2001-01-01 00:00:00 UTC. A plain value with no state of its own.
///
/// Every calendar computation below uses the current calendar (locale, time zone and first
/// weekday of `context`, fetched anew at each call) and every formatting call a new formatter.
/// A context left at its default reads the system at each call.
class Date {
public:
    /// How a weekday name is written.
    enum class DayNameStyle { threeLetters, oneLetter, full };
    /// How a month name is written.
    enum class MonthNameStyle { threeLetters, oneLetter, full };

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate) : m_seconds(secondsSinceReferenceDate) {}

    /// The present moment.
    static Date now(const DateContext &context = {});
    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr auto operator<=>(const Date &) const = default;

    /// Conversions at the edges (Qt keeps milliseconds).
    static Date fromQDateTime(const QDateTime &dateTime);
    QDateTime toQDateTime() const;

    // Components. Months count from 1; weekdays are the calendar's (1 is Sunday).
    static std::unique_ptr<icu::Calendar> currentCalendar(const DateContext &context = {});
    int64_t era(const DateContext &context = {}) const;
    /// Quarter of the year from the month: months 1-3 give 1, ..., 10-12 give 4.
    int64_t quarter(const DateContext &context = {}) const;
    int64_t weekOfYear(const DateContext &context = {}) const;
    int64_t weekOfMonth(const DateContext &context = {}) const;
    int64_t year(const DateContext &context = {}) const;
    int64_t month(const DateContext &context = {}) const;
    int64_t day(const DateContext &context = {}) const;
    int64_t weekday(const DateContext &context = {}) const;
    int64_t hour(const DateContext &context = {}) const;
    int64_t minute(const DateContext &context = {}) const;
    int64_t second(const DateContext &context = {}) const;
    int64_t nanosecond(const DateContext &context = {}) const;
    /// `nanosecond` ÷ 1,000,000, truncated.
    int64_t millisecond(const DateContext &context = {}) const;
    double secondsSince1970() const;

    // Setters. Each moves the date by the difference in units of its component (higher units
    // carrying, a missing day clamped); a value outside the component's range in the next larger
    // unit, a year of 0 or less, or a difference the calendar cannot add leaves the date as it is.
    void setYear(int64_t value, const DateContext &context = {});
    void setMonth(int64_t value, const DateContext &context = {});
    void setDay(int64_t value, const DateContext &context = {});
    void setHour(int64_t value, const DateContext &context = {});
    void setMinute(int64_t value, const DateContext &context = {});
    void setSecond(int64_t value, const DateContext &context = {});
    void setNanosecond(int64_t value, const DateContext &context = {});
    /// Sets (rather than moves) the fraction of the second to `value` milliseconds.
    void setMillisecond(int64_t value, const DateContext &context = {});

    // Comparison with now and with other dates.
    bool isAfterNow(const DateContext &context = {}) const;
    bool isBeforeNow(const DateContext &context = {}) const;
    bool fallsToday(const DateContext &context = {}) const;
    bool fallsYesterday(const DateContext &context = {}) const;
    bool fallsTomorrow(const DateContext &context = {}) const;
    /// The weekend of the current locale.
    bool fallsOnWeekend(const DateContext &context = {}) const;
    bool fallsOnWorkday(const DateContext &context = {}) const;
    bool fallsInCurrentWeek(const DateContext &context = {}) const;
    bool fallsInCurrentMonth(const DateContext &context = {}) const;
    bool fallsInCurrentYear(const DateContext &context = {}) const;
    /// Whether the date and now fall into the same unit of `component`.
    bool fallsInCurrent(CalendarComponent component, const DateContext &context = {}) const;
    /// Strictly between the bounds, given in either order; with `inclusive` a bound counts too.
    bool liesBetween(Date first, Date second, bool inclusive) const;
    /// Whether at most `count` whole units of `component` separate the date and `other`, in
    /// either order; false when the difference cannot be computed.
    bool liesWithin(uint64_t count, CalendarComponent component, Date other, const DateContext &context = {}) const;
    /// The exact interval to `other` (negative when the date is earlier), without calendar rules.
    double elapsedSeconds(Date since) const;
    double elapsedMinutes(Date since) const;
    double elapsedHours(Date since) const;
    double elapsedDays(Date since) const;

    // Adjustment; the date itself stays unchanged unless stated.
    /// The date plus `count` units, higher units carrying; the date itself when the calendar
    /// yields no date.
    Date shifted(CalendarComponent component, int64_t count, const DateContext &context = {}) const;
    /// Moves the date itself by `count` units; unchanged when the calendar yields no date.
    void shift(CalendarComponent component, int64_t count, const DateContext &context = {});
    /// The date with one component changed; the setters' rules for year ... nanosecond, the
    /// calendar's own setting for the other components.
    std::optional<Date> replacing(CalendarComponent component, int64_t value, const DateContext &context = {}) const;
    /// One day earlier or later; now when the calendar yields no date.
    Date previousDay(const DateContext &context = {}) const;
    Date nextDay(const DateContext &context = {}) const;
    /// Rounded to a multiple of the step in minutes, seconds and fractions cleared; the direction
    /// is chosen by the minute alone (up from a remainder of 3, 5, 8 and 15 minutes).
    Date roundedToFiveMinutes(const DateContext &context = {}) const;
    Date roundedToTenMinutes(const DateContext &context = {}) const;
    Date roundedToQuarterHour(const DateContext &context = {}) const;
    Date roundedToHalfHour(const DateContext &context = {}) const;
    /// The start of the date's hour, or of the next one from minute 30.
    Date roundedToHour(const DateContext &context = {}) const;
    /// The first moment of the unit that contains the date: second, minute, hour, day,
    /// weekOfYear or weekOfMonth (the week starting on the calendar's first weekday), month,
    /// year; no date for every other unit.
    std::optional<Date> start(CalendarComponent component, const DateContext &context = {}) const;
    /// The last whole second of the same units; no date for every other unit.
    std::optional<Date> lastSecond(CalendarComponent component, const DateContext &context = {}) const;

    // Formatting with a new formatter of the current locale and time zone.
    /// "yyyy-MM-dd'T'HH:mm:ss.SSS" in GMT with locale en_US_POSIX, followed by "Z".
    QString isoTimestampUTC() const;
    /// The date in a pattern of Unicode date field symbols.
    QString text(const QString &pattern, const DateContext &context = {}) const;
    QString text(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle, const DateContext &context = {}) const;
    QString text(DateFormatterStyle style, const DateContext &context = {}) const;
    QString timeText(DateFormatterStyle style, const DateContext &context = {}) const;
    /// The weekday's name in the locale's form of "EEE", "EEEEE" or "EEEE".
    QString dayName(DayNameStyle style, const DateContext &context = {}) const;
    /// The month's name in the locale's form of "MMM", "MMMMM" or "MMMM".
    QString monthName(MonthNameStyle style, const DateContext &context = {}) const;

    // Construction.
    /// The date of the given components in the given calendar and zone; every argument left at
    /// its default gives the present moment. No date without a calendar or when the calendar
    /// yields none.
    static std::optional<Date> build(const DateBuilderArguments &arguments = {}, const DateContext &context = {});
    /// Reads "yyyy-MM-dd'T'HH:mm:ss.SSSZ" (a numeric zone offset) with locale en_US_POSIX in the
    /// current time zone; no date when the whole text does not match.
    static std::optional<Date> fromIsoTimestamp(const QString &text, const DateContext &context = {});
    static Date fromSecondsSince1970(double seconds);
    /// Local midnight of the day whose decimal digits are yyyyMMdd; no date when they do not parse.
    static std::optional<Date> fromCompactDay(int64_t day, const DateContext &context = {});

    // Random dates, uniformly distributed. The caller guarantees lower < upper for a half-open
    // range, lower <= upper for a closed one, and a finite difference.
    static Date randomDate(HalfOpenDateRange range);
    static Date randomDate(ClosedDateRange range);
    template <typename Generator>
    static Date randomDate(HalfOpenDateRange range, Generator &generator);
    template <typename Generator>
    static Date randomDate(ClosedDateRange range, Generator &generator);

private:
    double m_seconds = 0;
};

/// Dates from `lower` up to `upper`, the upper one excluded.
struct HalfOpenDateRange {
    Date lower, upper;
};
/// Dates from `lower` up to `upper`, both included.
struct ClosedDateRange {
    Date lower, upper;
};

template <typename Generator>
Date Date::randomDate(HalfOpenDateRange range, Generator &generator)
{
    const double lo = range.lower.m_seconds;
    const double hi = range.upper.m_seconds;
    const double x = std::uniform_real_distribution<double>(lo, hi)(generator);
    // The distribution may round up to its upper bound, which a half-open range excludes.
    return Date(x < hi ? x : std::nextafter(hi, lo));
}

template <typename Generator>
Date Date::randomDate(ClosedDateRange range, Generator &generator)
{
    constexpr uint64_t steps = uint64_t(1) << 53;
    const double lo = range.lower.m_seconds;
    const double hi = range.upper.m_seconds;
    const double u = double(std::uniform_int_distribution<uint64_t>(0, steps)(generator)) / double(steps);
    return Date(std::min(hi, lo + (hi - lo) * u));
}

} // namespace varnolt
