/*
 * Does calendar arithmetic, formatting and parsing with ICU on dates held as seconds in a double.
 * A date is split into the whole milliseconds ICU works with and a smaller rest, the calendar is
 * set and changed, and the result is converted back, with the rest added again where the time of
 * day is kept. The caller's calendar is working storage: the calls overwrite its time, so threads
 * must not use one calendar at once. Failed calendar calculations give an empty optional.
 */
#include "core/date/calendarmath.h"

#include "core/date/date.h"
#include "core/date/datecontext.h"

#include <cmath>
#include <limits>

namespace varnolt::calendarmath {

namespace {

struct Split {
    UDate millis;  // whole milliseconds, what the calendar holds
    double rest;   // seconds below one millisecond
};

Split split(double date)
{
    // Rounding down keeps the rest from going negative before the origin too: -0.0004 s becomes
    // the millisecond at -0.001 s and a rest of about 0.0006 s.
    const double whole = std::floor(dateconv::toUDate(date));
    return {whole, date - dateconv::fromUDate(whole)};
}

// ICU takes 32-bit amounts, and a plain cast would turn a larger value into a different one.
bool fitsInt32(int64_t value)
{
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

std::optional<double> timeOf(icu::Calendar &calendar, double rest)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU works out the time from the fields here, so a combination it rejects shows up as a
    // failed status at this point.
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status) || !std::isfinite(millis))
        return std::nullopt;
    return dateconv::fromUDate(millis) + rest;
}

bool setTo(icu::Calendar &calendar, double date, double *rest)
{
    // NaN and infinities are turned away before they reach the calendar.
    if (!std::isfinite(date))
        return false;
    const Split parts = split(date);
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(parts.millis, status);
    if (rest)
        *rest = parts.rest;
    return U_SUCCESS(status);
}

// ICU counts months from 0; the date operations count them from 1 as the calendar's users do.
int32_t offsetOf(UCalendarDateFields field) { return field == UCAL_MONTH ? 1 : 0; }

} // namespace

std::optional<int32_t> field(icu::Calendar &calendar, double date, UCalendarDateFields f)
{
    if (!setTo(calendar, date, nullptr))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = calendar.get(f, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return value + offsetOf(f);
}

std::optional<std::pair<int32_t, int32_t>> actualRange(icu::Calendar &calendar, double date, UCalendarDateFields f)
{
    if (!setTo(calendar, date, nullptr))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // These limits depend on the date: for a day in February 2023 the day of the month runs from 1
    // to 28.
    const int32_t low = calendar.getActualMinimum(f, status);
    const int32_t high = calendar.getActualMaximum(f, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return std::pair{low + offsetOf(f), high + offsetOf(f)};
}

std::optional<double> add(icu::Calendar &calendar, double date, UCalendarDateFields f, int64_t amount)
{
    double rest = 0;
    if (!fitsInt32(amount) || !setTo(calendar, date, &rest))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The amount is a distance, so months get no offset here. ICU pins the day to the target
    // month: 31 January plus one month is the last day of February.
    calendar.add(f, int32_t(amount), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return timeOf(calendar, rest);
}

std::optional<double> set(icu::Calendar &calendar, double date, UCalendarDateFields f, int64_t value)
{
    double rest = 0;
    // A month given as 3 becomes ICU's 2.
    const int64_t icuValue = value - offsetOf(f);
    if (!fitsInt32(icuValue) || !setTo(calendar, date, &rest))
        return std::nullopt;
    // Read every field first so that setting one keeps the others.
    UErrorCode status = U_ZERO_ERROR;
    calendar.get(f, status);
    if (U_FAILURE(status))
        return std::nullopt;
    calendar.set(f, int32_t(icuValue));
    return timeOf(calendar, rest);
}

std::optional<double> build(icu::Calendar &calendar, const Fields &fields)
{
    // Fields left out take ICU's defaults. In a Gregorian calendar, a year of 2024 and a month of
    // 3 alone give 1 March 2024 at midnight in the calendar's zone.
    calendar.clear();
    const std::pair<const std::optional<int64_t> &, UCalendarDateFields> parts[] = {
        {fields.era, UCAL_ERA},   {fields.year, UCAL_YEAR},           {fields.month, UCAL_MONTH},
        {fields.day, UCAL_DATE},  {fields.hour, UCAL_HOUR_OF_DAY},    {fields.minute, UCAL_MINUTE},
        {fields.second, UCAL_SECOND},
    };
    for (const auto &[value, f] : parts) {
        if (!value)
            continue;
        const int64_t icuValue = *value - offsetOf(f);
        if (!fitsInt32(icuValue))
            return std::nullopt;
        calendar.set(f, int32_t(icuValue));
    }
    const auto date = timeOf(calendar, 0);
    if (!date || !fields.nanosecond)
        return date;
    // Nanoseconds are added outside the calendar, which holds nothing finer than a millisecond.
    const double result = *date + double(*fields.nanosecond) / 1e9;
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

std::optional<double> startOfDay(icu::Calendar &calendar, double date)
{
    // The extended year runs on through the eras, so together with the day of the year it names a
    // day without the era field.
    const auto year = field(calendar, date, UCAL_EXTENDED_YEAR);
    const auto dayOfYear = field(calendar, date, UCAL_DAY_OF_YEAR);
    if (!year || !dayOfYear)
        return std::nullopt;
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, *year);
    calendar.set(UCAL_DAY_OF_YEAR, *dayOfYear);
    return timeOf(calendar, 0);
}

std::optional<double> startOfWeek(icu::Calendar &calendar, double date)
{
    const auto weekday = field(calendar, date, UCAL_DAY_OF_WEEK);
    const auto day = startOfDay(calendar, date);
    if (!weekday || !day)
        return std::nullopt;
    // Adding 7 keeps the remainder from going negative. ICU numbers Sunday 1 and Monday 2, so for
    // weeks starting on Monday a Sunday gives (1 - 2 + 7) % 7 = 6 days back.
    const int back = (*weekday - int(calendar.getFirstDayOfWeek()) + 7) % 7;
    const auto start = add(calendar, *day, UCAL_DATE, -back);
    if (!start)
        return std::nullopt;
    // The week's first day may itself begin after midnight (a zone change at 00:00).
    return startOfDay(calendar, *start);
}

std::optional<int64_t> difference(icu::Calendar &calendar, double from, double to, UCalendarDateFields f)
{
    if (!setTo(calendar, from, nullptr) || !std::isfinite(to))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Counts completed units, negative when `to` is earlier: 1 January to 15 March is 2 months.
    // ICU moves the calendar forward by the units counted, so it no longer stands at `from`.
    const int32_t units = calendar.fieldDifference(split(to).millis, f, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return units;
}

// The reference date lies a whole number of seconds after 1970, so seconds split the same way
// from either origin; splitting the smaller count keeps more digits of the fraction.
int64_t nanosecond(double date)
{
    const double fraction = date - std::floor(date);
    // A fraction such as 0.9999999999 rounds up to a full second; the cap keeps it within the
    // second that `wholeSecond()` returns.
    return std::min<int64_t>(std::llround(fraction * 1e9), 999'999'999);
}

// Rounds down to match `nanosecond()`: -0.25 gives -1 here and 750,000,000 there, which add up to
// the date.
double wholeSecond(double date) { return std::floor(date); }

icu::DateFormat::EStyle icuStyle(DateFormatterStyle style)
{
    switch (style) {
    case DateFormatterStyle::none: return icu::DateFormat::kNone;
    case DateFormatterStyle::short_: return icu::DateFormat::kShort;
    case DateFormatterStyle::medium: return icu::DateFormat::kMedium;
    case DateFormatterStyle::long_: return icu::DateFormat::kLong;
    case DateFormatterStyle::full: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

std::unique_ptr<icu::SimpleDateFormat> patternFormatter(const QString &pattern, const icu::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(dateconv::toIcu(pattern), locale, status);
    // A pattern or locale that ICU rejects gives a null pointer, which callers must check.
    if (U_FAILURE(status))
        return nullptr;
    return formatter;
}

QString format(const icu::DateFormat &format, double date)
{
    icu::UnicodeString text;
    format.format(dateconv::toUDate(date), text);
    return dateconv::fromIcu(text);
}

std::optional<double> parse(const icu::DateFormat &format, const QString &text)
{
    const icu::UnicodeString source = dateconv::toIcu(text);
    icu::ParsePosition position(0);
    const UDate millis = format.parse(source, position);
    // The whole text must be used up, so a valid date followed by other characters is refused.
    // Empty text needs its own test because position 0 already equals its length.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length() || source.isEmpty())
        return std::nullopt;
    return dateconv::fromUDate(millis);
}

} // namespace varnolt::calendarmath
