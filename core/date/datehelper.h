#pragma once

// Date parsing, formatting, relative-time texts, comparisons and derived dates organised around
// small enumerations that name what is asked for. Independent of the date extensions in date.h
// (the members of `Date`): the two share no names and no state. Every calendar computation uses
// the current calendar of the context, fetched anew at each step; dates built back from
// components carry no fraction of a second. Every formatter comes from
// `ConcurrentFormatterCache::shared()`.

#include "core/date/date.h"
#include "core/date/formattercache.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace varnolt::datehelper {

/// The kind of text a date is parsed from or formatted to.
struct DateFormatType {
    enum class Kind { custom, isoYear, isoYearMonth, isoDate, isoDateTime, isoDateTimeFull, dotNet, rss, altRSS, httpHeader, standard };
    Kind kind = Kind::isoDate;
    QString pattern; ///< `custom` only

    static DateFormatType custom(const QString &pattern) { return {Kind::custom, pattern}; }
    static const DateFormatType isoYear, isoYearMonth, isoDate, isoDateTime, isoDateTimeFull, dotNet, rss, altRSS,
        httpHeader, standard;

    /// The kind's pattern ("yyyy-MM-dd" for `isoDate`, "/Date(%d%f)/" for `dotNet`).
    QString stringFormat() const;
    bool isISO() const { return kind >= Kind::isoYear && kind <= Kind::isoDateTimeFull; }
    /// Same case; two `custom` values when their patterns are equal too.
    bool operator==(const DateFormatType &other) const
    {
        return kind == other.kind && (kind != Kind::custom || pattern == other.pattern);
    }
};
inline const DateFormatType DateFormatType::isoYear{Kind::isoYear, {}};
inline const DateFormatType DateFormatType::isoYearMonth{Kind::isoYearMonth, {}};
inline const DateFormatType DateFormatType::isoDate{Kind::isoDate, {}};
inline const DateFormatType DateFormatType::isoDateTime{Kind::isoDateTime, {}};
inline const DateFormatType DateFormatType::isoDateTimeFull{Kind::isoDateTimeFull, {}};
inline const DateFormatType DateFormatType::dotNet{Kind::dotNet, {}};
inline const DateFormatType DateFormatType::rss{Kind::rss, {}};
inline const DateFormatType DateFormatType::altRSS{Kind::altRSS, {}};
inline const DateFormatType DateFormatType::httpHeader{Kind::httpHeader, {}};
inline const DateFormatType DateFormatType::standard{Kind::standard, {}};

/// The time zone used for parsing and formatting. `default_` keeps the case's name (a keyword).
struct TimeZoneType {
    enum class Kind { custom, local, default_, utc };
    Kind kind = Kind::local;
    int seconds = 0; ///< `custom` only: seconds east of GMT

    static TimeZoneType custom(int secondsFromGMT) { return {Kind::custom, secondsFromGMT}; }
    static const TimeZoneType local, default_, utc;

    /// The zone; null for a `custom` offset beyond 18 hours, which the platform rejects.
    std::unique_ptr<icu::TimeZone> timeZone(const DateContext &context = {}) const;
};
inline const TimeZoneType TimeZoneType::local{Kind::local, 0};
inline const TimeZoneType TimeZoneType::default_{Kind::default_, 0};
inline const TimeZoneType TimeZoneType::utc{Kind::utc, 0};

/// The kind of a relative-time text, each kind as a pair, past first.
enum class RelativeTimeType {
    nowPast, nowFuture, secondsPast, secondsFuture, oneMinutePast, oneMinuteFuture, minutesPast, minutesFuture,
    oneHourPast, oneHourFuture, hoursPast, hoursFuture, oneDayPast, oneDayFuture, daysPast, daysFuture,
    oneWeekPast, oneWeekFuture, weeksPast, weeksFuture, oneMonthPast, oneMonthFuture, monthsPast, monthsFuture,
    oneYearPast, oneYearFuture, yearsPast, yearsFuture,
};
/// The English text of a kind ("%.f minutes ago"), the key it is translated under.
QString englishText(RelativeTimeType type);
/// The kind's text in the user's table "Localizable" (looked up with the English text as key),
/// or the English text when the table lacks it.
QString defaultText(RelativeTimeType type, const DateContext &context = {});

/// The question `compare` answers.
struct DateComparisonType {
    enum class Kind {
        isSameDay, isSameWeek, isSameMonth, isSameYear, isEarlier, isLater,
        isToday, isTomorrow, isYesterday, isThisWeek, isNextWeek, isLastWeek, isThisMonth, isNextMonth,
        isLastMonth, isThisYear, isNextYear, isLastYear, isInTheFuture, isInThePast, isWeekday, isWeekend,
    };
    Kind kind = Kind::isToday;
    Date other; ///< the first six kinds only

    static DateComparisonType isSameDay(Date as) { return {Kind::isSameDay, as}; }
    static DateComparisonType isSameWeek(Date as) { return {Kind::isSameWeek, as}; }
    static DateComparisonType isSameMonth(Date as) { return {Kind::isSameMonth, as}; }
    static DateComparisonType isSameYear(Date as) { return {Kind::isSameYear, as}; }
    static DateComparisonType isEarlier(Date than) { return {Kind::isEarlier, than}; }
    static DateComparisonType isLater(Date than) { return {Kind::isLater, than}; }
};

/// A calendar component; `week` is the week of the year.
enum class DateComponentType { second, minute, hour, day, weekday, weekdayOrdinal, week, month, year };

/// A date derived from another, for `dateFor`.
struct DateAdjustmentType {
    enum class Kind {
        nearestMinute, nearestHour, startOfDay, endOfDay, startOfWeek, endOfWeek, startOfMonth, endOfMonth,
        tomorrow, yesterday, startOfYear, endOfYear,
    };
    Kind kind = Kind::startOfDay;
    int value = 0; ///< the rounding step of `nearestMinute` and `nearestHour`

    static DateAdjustmentType nearestMinute(int minute) { return {Kind::nearestMinute, minute}; }
    static DateAdjustmentType nearestHour(int hour) { return {Kind::nearestHour, hour}; }
    static const DateAdjustmentType startOfDay, endOfDay, startOfWeek, endOfWeek, startOfMonth, endOfMonth, tomorrow,
        yesterday, startOfYear, endOfYear;
};
inline const DateAdjustmentType DateAdjustmentType::startOfDay{Kind::startOfDay, 0};
inline const DateAdjustmentType DateAdjustmentType::endOfDay{Kind::endOfDay, 0};
inline const DateAdjustmentType DateAdjustmentType::startOfWeek{Kind::startOfWeek, 0};
inline const DateAdjustmentType DateAdjustmentType::endOfWeek{Kind::endOfWeek, 0};
inline const DateAdjustmentType DateAdjustmentType::startOfMonth{Kind::startOfMonth, 0};
inline const DateAdjustmentType DateAdjustmentType::endOfMonth{Kind::endOfMonth, 0};
inline const DateAdjustmentType DateAdjustmentType::tomorrow{Kind::tomorrow, 0};
inline const DateAdjustmentType DateAdjustmentType::yesterday{Kind::yesterday, 0};
inline const DateAdjustmentType DateAdjustmentType::startOfYear{Kind::startOfYear, 0};
inline const DateAdjustmentType DateAdjustmentType::endOfYear{Kind::endOfYear, 0};

/// The named styles of `toString(Date, DateStyleType)`; the raw value is the case's name
/// (keywords take a trailing underscore in code only: "short", "long").
enum class DateStyleType {
    short_, medium, long_, full, ordinalDay, weekday, shortWeekday, veryShortWeekday, month, shortMonth, veryShortMonth,
};
QString rawValue(DateStyleType style);
/// The style of exactly one of the eleven raw values (case-sensitive).
std::optional<DateStyleType> dateStyleType(QStringView rawValue);
/// The formatter's weekday names (`weekday`), short and very short ones, month names and the
/// short and very short ones; an empty list for the other five styles.
QStringList symbols(DateStyleType style, const icu::DateFormat &formatter);

/// The components of a date: year, month, day, week of year, hour, minute, second, weekday and
/// weekday ordinal. No nanoseconds.
struct DateComponents {
    std::optional<int64_t> year, month, day, weekOfYear, hour, minute, second, weekday, weekdayOrdinal;
};
/// The component set every component reading uses.
QList<DateComponentType> componentFlags();

// Parsing. An empty text, an absent zone, a missing formatter or text that does not parse
// gives no date.
std::optional<Date> fromString(const QString &text, const DateFormatType &format, const TimeZoneType &timeZone,
                               const icu::Locale &locale, bool isLenient, const DateContext &context = {});
/// The first date found in free text. A stand-in for a data detector: at each word start it
/// tries ISO 8601 (date-time with and without fraction and zone, date), RSS and HTTP dates, and
/// the locale's long, medium and short date forms in the current zone; the first hit wins.
std::optional<Date> detectFromString(const QString &text, const DateContext &context = {});

// Formatting.
std::optional<QString> toString(Date date, const DateFormatType &format, const TimeZoneType &timeZone,
                                const icu::Locale &locale, const DateContext &context = {});
std::optional<QString> toString(Date date, DateFormatterStyle dateStyle, DateFormatterStyle timeStyle, bool isRelative,
                                const icu::TimeZone &timeZone, const icu::Locale &locale);
std::optional<QString> toString(Date date, DateStyleType style, const DateContext &context = {});

// Relative time.
RelativeTimeType relativeTimeType(Date date, const DateContext &context = {});
/// The relative text of the date against now: the caller's text for its kind, or the default.
/// The first "%.f" ("%f", "%.0f") of a text that takes a number receives it; every other "%"
/// stays as written, so no text ever reaches a printf-style formatter.
std::optional<QString> toStringWithRelativeTime(Date date,
                                                const std::optional<std::map<RelativeTimeType, QString>> &strings = {},
                                                const DateContext &context = {});

// Comparison and components.
bool compare(Date date, const DateComparisonType &comparison, const DateContext &context = {});
std::optional<int64_t> component(Date date, DateComponentType type, const DateContext &context = {});
DateComponents components(Date date, const DateContext &context = {});
/// `date` minus `other` in whole units: elapsed time for second, minute and hour (truncated);
/// the difference of the calendar's ordinals within the era for the others.
std::optional<int64_t> since(Date date, Date other, DateComponentType type, const DateContext &context = {});
std::optional<int64_t> numberOfDaysInMonth(Date date, const DateContext &context = {});
/// The day of the month of the first day (weekday 1) of the date's week, and of the next week.
std::optional<int64_t> firstDayOfWeek(Date date, const DateContext &context = {});
std::optional<int64_t> firstDayOfNextWeek(Date date, const DateContext &context = {});

// Adjustment; the date itself is a value and stays unchanged.
std::optional<Date> adjust(Date date, DateComponentType type, int64_t offset, const DateContext &context = {});
/// The date with the given components replaced and the others kept.
std::optional<Date> adjust(Date date, std::optional<int64_t> hour, std::optional<int64_t> minute,
                           std::optional<int64_t> second, std::optional<int64_t> day, std::optional<int64_t> month,
                           const DateContext &context = {});
/// A derived date. `calendar` serves `startOfWeek` and `endOfWeek` only. `nearestMinute` and
/// `nearestHour` with a step of 0 or less give no date.
std::optional<Date> dateFor(Date date, const DateAdjustmentType &adjustment, const icu::Calendar &calendar,
                            const DateContext &context = {});

} // namespace varnolt::datehelper
