#pragma once

// Calendar arithmetic and formatter helpers on dates given as seconds from the reference date,
// shared by the date extensions and the date helper. ICU's fields stop at milliseconds: every
// operation works on whole milliseconds and carries the finer rest through unchanged.

#include <QString>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace varnolt {
enum class DateFormatterStyle;
}

namespace varnolt::calendarmath {

/// Component values of a date to build; an absent one takes its first value.
struct Fields {
    std::optional<int64_t> era, year, month, day, hour, minute, second;
    /// Kept apart from ICU's fields and added to the built date.
    std::optional<int64_t> nanosecond;
};

/// `date`'s value of `field` (months counted from 1), or nothing when the calendar fails.
std::optional<int32_t> field(icu::Calendar &calendar, double date, UCalendarDateFields field);
/// The smallest and largest value `field` takes in the unit around `date` (months from 1).
std::optional<std::pair<int32_t, int32_t>> actualRange(icu::Calendar &calendar, double date,
                                                       UCalendarDateFields field);
/// `date` plus `amount` units of `field`, higher units carrying; nothing when the amount does
/// not fit the calendar or it yields no date.
std::optional<double> add(icu::Calendar &calendar, double date, UCalendarDateFields field, int64_t amount);
/// `date` with `field` set to `value` (months from 1), the calendar resolving the rest.
std::optional<double> set(icu::Calendar &calendar, double date, UCalendarDateFields field, int64_t value);
/// The date the fields denote, out-of-range values carrying; nothing when the calendar fails or
/// a value does not fit it.
std::optional<double> build(icu::Calendar &calendar, const Fields &fields);
/// The first moment of `date`'s day.
std::optional<double> startOfDay(icu::Calendar &calendar, double date);
/// The first moment of the day of `date`'s week that is the calendar's first weekday.
std::optional<double> startOfWeek(icu::Calendar &calendar, double date);
/// Whole units of `field` from `from` to `to` (negative when `to` is earlier).
std::optional<int64_t> difference(icu::Calendar &calendar, double from, double to, UCalendarDateFields field);
/// The nanoseconds of `date` within its second.
int64_t nanosecond(double date);
/// `date` cut to its whole second.
double wholeSecond(double date);

/// ICU's style of a formatting style.
icu::DateFormat::EStyle icuStyle(DateFormatterStyle style);
/// A formatter of a pattern of Unicode date field symbols; null when ICU rejects it.
std::unique_ptr<icu::SimpleDateFormat> patternFormatter(const QString &pattern, const icu::Locale &locale);

/// `date` written by `format`.
QString format(const icu::DateFormat &format, double date);
/// The date `format` reads from the whole of `text`; nothing when it reads less or fails.
std::optional<double> parse(const icu::DateFormat &format, const QString &text);

} // namespace varnolt::calendarmath
