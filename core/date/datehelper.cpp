/*
 * Reads, writes, compares and adjusts dates for callers that supply the clock, locale and time
 * zone in a DateContext. Text conversion borrows a formatter from the shared
 * ConcurrentFormatterCache and passes it to parseWith or formatWith; the "/Date(...)/" form has
 * its own reader and writer instead. Calendar changes either split a date into DateComponents,
 * replace some fields and rebuild it through dateOf, or let calendarmath add units. Relative texts
 * run in two stages: relativeTimeType picks a case, partly by calling compare, and
 * toStringWithRelativeTime finds the text for it and fills in the number. A failed parse or an
 * unavailable zone comes back as an empty optional.
 */
#include "core/date/datehelper.h"

#include "core/date/calendarmath.h"
#include "platform/regex/regex.h"

#include <unicode/dtfmtsym.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <cstdio>

namespace varnolt::datehelper {

namespace cm = calendarmath;

namespace {

constexpr double secondsPerWeek = 604800;

double seconds(Date date) { return date.timeIntervalSinceReferenceDate(); }

// Carries an empty result of the calendarmath functions through as no date, so callers can return
// it without checking.
std::optional<Date> dateOf(std::optional<double> seconds)
{
    return seconds ? std::optional(Date(*seconds)) : std::nullopt;
}

// The components of a date in the current calendar; built back without the week fields, which a
// Gregorian calendar resolves by year, month and day.
std::optional<Date> dateOf(const DateComponents &c, const DateContext &context)
{
    auto calendar = context.currentCalendar();
    // Neither the era nor the fraction of a second is passed on, as DateComponents supplies
    // neither here; both are left to the defaults of Fields. The startOfWeek case of dateFor fills
    // its own Fields because it needs the two.
    cm::Fields fields;
    fields.year = c.year;
    fields.month = c.month;
    fields.day = c.day;
    fields.hour = c.hour;
    fields.minute = c.minute;
    fields.second = c.second;
    return dateOf(cm::build(*calendar, fields));
}

// Serves both reading (component) and adding (adjust), so a change of mapping alters both. The
// hour is the 24-hour field, and a week means the week of the year.
UCalendarDateFields fieldOf(DateComponentType type)
{
    switch (type) {
    case DateComponentType::second: return UCAL_SECOND;
    case DateComponentType::minute: return UCAL_MINUTE;
    case DateComponentType::hour: return UCAL_HOUR_OF_DAY;
    case DateComponentType::day: return UCAL_DATE;
    case DateComponentType::weekday: return UCAL_DAY_OF_WEEK;
    case DateComponentType::weekdayOrdinal: return UCAL_DAY_OF_WEEK_IN_MONTH;
    case DateComponentType::week: return UCAL_WEEK_OF_YEAR;
    case DateComponentType::month: return UCAL_MONTH;
    case DateComponentType::year: return UCAL_YEAR;
    }
    return UCAL_DATE;
}

// The ordinal of a unit within the era: days, weeks (starting on the calendar's first weekday),
// months or years counted from a fixed origin, so that two ordinals subtract to calendar units.
std::optional<int64_t> ordinality(double date, DateComponentType type, const DateContext &context)
{
    auto calendar = context.currentCalendar();
    const auto julianDay = cm::field(*calendar, date, UCAL_JULIAN_DAY);
    const auto weekday = cm::field(*calendar, date, UCAL_DAY_OF_WEEK);
    const auto year = cm::field(*calendar, date, UCAL_EXTENDED_YEAR);
    const auto month = cm::field(*calendar, date, UCAL_MONTH);
    // The four fields are read up front, so a date for which one of them cannot be read has no
    // ordinal, even for a unit that would not use that field.
    if (!julianDay || !weekday || !year || !month)
        return std::nullopt;
    switch (type) {
    case DateComponentType::day:
    // Weekday shares the ordinal of days and weekdayOrdinal that of weeks, so differences in these
    // types come out as plain days and weeks.
    case DateComponentType::weekday: return *julianDay;
    case DateComponentType::week:
    case DateComponentType::weekdayOrdinal: {
        // Days since the week began; adding 7 before the remainder keeps it from going negative.
        // With Monday (2) as first weekday, a Sunday (1) gives (1 - 2 + 7) % 7 = 6, the last day
        // of its week.
        const int64_t intoWeek = (*weekday - int(calendar->getFirstDayOfWeek()) + 7) % 7;
        const int64_t weekStart = int64_t(*julianDay) - intoWeek;
        // Division rounded down, since C++ division rounds toward zero and would give the weeks on
        // either side of day 0 the same number. A week start of -1 gives -((1 + 6) / 7) = -1,
        // while 6 gives 0. Week starts lie seven days apart, so neighbouring weeks differ by
        // exactly 1.
        return weekStart >= 0 ? weekStart / 7 : -((-weekStart + 6) / 7);
    }
    // Puts months on one continuous scale across years: December 2023 and January 2024 differ by 1
    // although their month numbers jump back. The number given to the first month cancels out when
    // two ordinals are subtracted.
    case DateComponentType::month: return int64_t(*year) * 12 + *month;
    case DateComponentType::year: return *year;
    // Hours, minutes and seconds have no ordinal; since computes them from elapsed time before it
    // gets here.
    default: return std::nullopt;
    }
}

// The first "%.f", "%f" or "%.0f" takes the number; nothing else of the text is interpreted.
QString withNumber(const QString &text, double number)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'%')
            continue;
        const QStringView rest = QStringView(text).mid(i);
        int length = 0;
        const char *conversion = nullptr;
        // The literal is replaced by a fixed conversion, so the text itself, which may come from a
        // translation or a caller, never reaches snprintf as a format. "%.f" means the same as
        // "%.0f", no decimals, while "%f" writes six: 12.5 becomes "12.500000".
        if (rest.startsWith(u"%.0f")) {
            length = 4;
            conversion = "%.0f";
        } else if (rest.startsWith(u"%.f")) {
            length = 3;
            conversion = "%.0f";
        } else if (rest.startsWith(u"%f")) {
            length = 2;
            conversion = "%f";
        }
        // A percent sign that starts none of the three forms is ordinary text, and the search goes
        // on behind it: "50% in %.f days" still has its number filled in.
        if (!conversion)
            continue;
        // Large enough for the longest double in "%f": 309 digits before the point, six after it,
        // the point, a sign and the terminator.
        char digits[400];
        std::snprintf(digits, sizeof digits, conversion, number);
        return text.left(i) + QString::fromLatin1(digits) + text.mid(i + length);
    }
    return text;
}

// One unit of now moved toward the date's side: forward for a future date, backward for a past
// one. Both cases of a pair move the same way, so "tomorrow" never holds for yesterday.
std::optional<double> movedNow(CalendarComponent unit, int direction, const DateContext &context)
{
    const Date now(context.currentTime());
    auto calendar = context.currentCalendar();
    UCalendarDateFields field = UCAL_DATE;
    switch (unit) {
    case CalendarComponent::weekOfYear: field = UCAL_WEEK_OF_YEAR; break;
    case CalendarComponent::month: field = UCAL_MONTH; break;
    case CalendarComponent::year: field = UCAL_YEAR; break;
    // Units other than week, month and year, among them day, move by days.
    default: break;
    }
    // A month step onto a day that does not exist is pinned to the month's last day: 31 March back
    // by one month is 29 February in 2024. It still lies in the month meant, which is what
    // sameUnit then checks.
    return cm::add(*calendar, seconds(now), field, direction);
}

// Compares the fields of both dates in the context's current calendar, so two moments a minute
// apart can fall on different days and two that are 23 hours apart on the same one. Kinds other
// than the four "same" ones give false; compare translates its other calendar tests into these
// four.
bool sameUnit(Date a, Date b, DateComparisonType::Kind kind, const DateContext &context)
{
    const DateComponents x = components(a, context);
    const DateComponents y = components(b, context);
    switch (kind) {
    case DateComparisonType::Kind::isSameDay: return x.year == y.year && x.month == y.month && x.day == y.day;
    case DateComparisonType::Kind::isSameWeek:
        // The year is left out because a week can span New Year, when its days have different
        // years but one week number. The distance check takes over its role: week 20 of 2023 and
        // week 20 of 2024 share the number but lie about a year apart.
        return x.weekOfYear == y.weekOfYear && std::fabs(seconds(a) - seconds(b)) < secondsPerWeek;
    case DateComparisonType::Kind::isSameMonth: return x.year == y.year && x.month == y.month;
    case DateComparisonType::Kind::isSameYear: return x.year == y.year;
    default: return false;
    }
}

// Backs the next, last, tomorrow and yesterday tests of compare: now is moved by one unit and the
// date must share that unit with the result. When now cannot be moved the answer is false.
bool sameAsMovedNow(Date date, DateComparisonType::Kind test, CalendarComponent unit, int direction,
                    const DateContext &context)
{
    const auto moved = movedNow(unit, direction, context);
    return moved && sameUnit(date, Date(*moved), test, context);
}

// Takes the cache's pointer without owning it. A null pointer, meaning that no formatter could be
// had, becomes an empty result, so callers can pass the borrowed pointer straight in.
std::optional<QString> formatWith(const icu::DateFormat *formatter, Date date)
{
    if (!formatter)
        return std::nullopt;
    return cm::format(*formatter, seconds(date));
}

// The counterpart of formatWith for reading; a null formatter and a text that does not parse both
// end as no date.
std::optional<Date> parseWith(const icu::DateFormat *formatter, const QString &text)
{
    if (!formatter)
        return std::nullopt;
    return dateOf(cm::parse(*formatter, text));
}

// "/Date(1500)/", "/Date(1500+0200)/" and "\/Date(1500)\/"; a minus sign reads dates before 1970,
// which the writer produces.
std::optional<Date> parseDotNet(const QString &text)
{
    const auto regex = Regex::compile(QStringLiteral(R"(\\?/Date\((-?\d+)(([+-]\d{2})(\d{2}))?\)\\?/)"));
    if (!regex)
        return std::nullopt;
    const auto match = regex->firstMatch(text);
    if (!match || !*match)
        return std::nullopt;
    bool ok = false;
    // Only the first group, the milliseconds, is used. The number already counts from 1970 in UTC,
    // so an offset merely records the writer's zone: "/Date(1500+0200)/" and "/Date(1500)/" both
    // give 1.5 seconds after 1970 began.
    const double milliseconds = (*match)->captured(text, 1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return Date::fromSecondsSince1970(milliseconds / 1000);
}

// "/Date(<milliseconds><+hhmm>)/" with the default zone's offset at the date.
QString writeDotNet(Date date, const DateContext &context)
{
    // Rounded down rather than toward zero, so that fractions move to the earlier millisecond on
    // both sides of 1970: -0.5 becomes -1, as 0.5 becomes 0.
    const double milliseconds = std::floor(date.secondsSince1970() * 1000);
    auto zone = context.defaultTimeZone();
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false argument tells ICU that the moment is in UTC, not local wall time, so the offset
    // is clear even in an hour that a clock change repeats. The standard offset and the daylight
    // part come back separately and are added below.
    zone->getOffset(dateconv::toUDate(seconds(date)), false, raw, dst, status);
    // Should the offset lookup fail, the text says "+0000"; the milliseconds, which fix the
    // moment, are unaffected.
    const int offsetMinutes = U_SUCCESS(status) ? (raw + dst) / 60000 : 0;
    const int magnitude = std::abs(offsetMinutes);
    char text[64];
    // Sign and magnitude are written apart because division of a negative offset would put a minus
    // into both parts. An offset of -210 minutes gives 210 / 60 = 3 and 210 % 60 = 30, hence
    // "-0330".
    std::snprintf(text, sizeof text, "/Date(%.0f%c%02d%02d)/", milliseconds, offsetMinutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return QString::fromLatin1(text);
}

} // namespace

// Supplies the pattern for borrowFormatter. The dotNet entry is no pattern of date fields;
// fromString and toString branch off to parseDotNet and writeDotNet before they would ask for it.
QString DateFormatType::stringFormat() const
{
    switch (kind) {
    case Kind::custom: return pattern;
    case Kind::isoYear: return QStringLiteral("yyyy");
    case Kind::isoYearMonth: return QStringLiteral("yyyy-MM");
    case Kind::isoDate: return QStringLiteral("yyyy-MM-dd");
    case Kind::isoDateTime: return QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZ");
    case Kind::isoDateTimeFull: return QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSSZ");
    case Kind::dotNet: return QStringLiteral("/Date(%d%f)/");
    case Kind::rss: return QStringLiteral("EEE, d MMM yyyy HH:mm:ss ZZZ");
    case Kind::altRSS: return QStringLiteral("d MMM yyyy HH:mm:ss ZZZ");
    case Kind::httpHeader: return QStringLiteral("EEE, dd MM yyyy HH:mm:ss ZZZ");
    case Kind::standard: return QStringLiteral("EEE MMM dd HH:mm:ss Z yyyy");
    }
    return {};
}

// Returns a zone the caller owns, or null for a custom offset of more than 18 hours either way.
// fromString and toString turn null into an empty result. Local and default zones differ only when
// the context names no zone: the first then asks the host, the second takes the process's default.
std::unique_ptr<icu::TimeZone> TimeZoneType::timeZone(const DateContext &context) const
{
    switch (kind) {
    case Kind::custom: {
        if (std::abs(seconds) > 18 * 3600)
            return nullptr;
        const int magnitude = std::abs(seconds);
        // The id spells out the offset, so different offsets get different ids. For -12600 seconds
        // the magnitude is 12600, giving 12600 / 3600 = 3, 12600 / 60 % 60 = 30 and 12600 % 60 =
        // 0: "GMT-03:30:00".
        const QString id = QStringLiteral("GMT%1%2:%3:%4")
                               .arg(seconds < 0 ? u'-' : u'+')
                               .arg(magnitude / 3600, 2, 10, QChar(u'0'))
                               .arg(magnitude / 60 % 60, 2, 10, QChar(u'0'))
                               .arg(magnitude % 60, 2, 10, QChar(u'0'));
        // ICU takes the offset in milliseconds. Without further arguments the zone has no
        // daylight-saving rules, so the offset holds for the whole year.
        return std::make_unique<icu::SimpleTimeZone>(seconds * 1000, dateconv::toIcu(id));
    }
    case Kind::local: return context.localTimeZone();
    case Kind::default_: return context.defaultTimeZone();
    case Kind::utc: return std::make_unique<icu::SimpleTimeZone>(0, icu::UnicodeString(u"GMT"));
    }
    return nullptr;
}

// These texts are also the keys under which defaultText looks up translations, so a changed word
// here loses the translation until the table has the same key. "%.f" marks the place that
// withNumber fills; the texts for now and for a single unit have no such place.
QString englishText(RelativeTimeType type)
{
    switch (type) {
    case RelativeTimeType::nowPast: return QStringLiteral("just now");
    case RelativeTimeType::nowFuture: return QStringLiteral("in a few seconds");
    case RelativeTimeType::secondsPast: return QStringLiteral("%.f seconds ago");
    case RelativeTimeType::secondsFuture: return QStringLiteral("in %.f seconds");
    case RelativeTimeType::oneMinutePast: return QStringLiteral("1 minute ago");
    case RelativeTimeType::oneMinuteFuture: return QStringLiteral("in 1 minute");
    case RelativeTimeType::minutesPast: return QStringLiteral("%.f minutes ago");
    case RelativeTimeType::minutesFuture: return QStringLiteral("in %.f minutes");
    case RelativeTimeType::oneHourPast: return QStringLiteral("last hour");
    case RelativeTimeType::oneHourFuture: return QStringLiteral("next hour");
    case RelativeTimeType::hoursPast: return QStringLiteral("%.f hours ago");
    case RelativeTimeType::hoursFuture: return QStringLiteral("in %.f hours");
    case RelativeTimeType::oneDayPast: return QStringLiteral("yesterday");
    case RelativeTimeType::oneDayFuture: return QStringLiteral("tomorrow");
    case RelativeTimeType::daysPast: return QStringLiteral("%.f days ago");
    case RelativeTimeType::daysFuture: return QStringLiteral("in %.f days");
    case RelativeTimeType::oneWeekPast: return QStringLiteral("last week");
    case RelativeTimeType::oneWeekFuture: return QStringLiteral("next week");
    case RelativeTimeType::weeksPast: return QStringLiteral("%.f weeks ago");
    case RelativeTimeType::weeksFuture: return QStringLiteral("in %.f weeks");
    case RelativeTimeType::oneMonthPast: return QStringLiteral("last month");
    case RelativeTimeType::oneMonthFuture: return QStringLiteral("next month");
    case RelativeTimeType::monthsPast: return QStringLiteral("%.f months ago");
    case RelativeTimeType::monthsFuture: return QStringLiteral("in %.f months");
    case RelativeTimeType::oneYearPast: return QStringLiteral("last year");
    case RelativeTimeType::oneYearFuture: return QStringLiteral("next year");
    case RelativeTimeType::yearsPast: return QStringLiteral("%.f years ago");
    case RelativeTimeType::yearsFuture: return QStringLiteral("in %.f years");
    }
    return {};
}

// Looks the English text up in the context's table and falls back to it when there is no table, no
// entry or only an empty one. The placeholder is still in the result; toStringWithRelativeTime
// replaces it.
QString defaultText(RelativeTimeType type, const DateContext &context)
{
    const QString english = englishText(type);
    if (const auto table = context.textTable()) {
        // An empty translation is an unfinished one.
        if (auto translated = table->lookup(english); translated && !translated->isEmpty())
            return *translated;
    }
    return english;
}

// The names are the textual form that dateStyleType reads back, so each must stay unique and a new
// style needs an entry here to be found.
QString rawValue(DateStyleType style)
{
    switch (style) {
    case DateStyleType::short_: return QStringLiteral("short");
    case DateStyleType::medium: return QStringLiteral("medium");
    case DateStyleType::long_: return QStringLiteral("long");
    case DateStyleType::full: return QStringLiteral("full");
    case DateStyleType::ordinalDay: return QStringLiteral("ordinalDay");
    case DateStyleType::weekday: return QStringLiteral("weekday");
    case DateStyleType::shortWeekday: return QStringLiteral("shortWeekday");
    case DateStyleType::veryShortWeekday: return QStringLiteral("veryShortWeekday");
    case DateStyleType::month: return QStringLiteral("month");
    case DateStyleType::shortMonth: return QStringLiteral("shortMonth");
    case DateStyleType::veryShortMonth: return QStringLiteral("veryShortMonth");
    }
    return {};
}

// Inverts rawValue by trying each style in turn; the match is exact, including case. The loop ends
// at veryShortMonth, so that enumerator has to remain the last one, and the values must run from 0
// without gaps.
std::optional<DateStyleType> dateStyleType(QStringView text)
{
    for (int i = 0; i <= int(DateStyleType::veryShortMonth); ++i) {
        if (rawValue(DateStyleType(i)) == text)
            return DateStyleType(i);
    }
    return std::nullopt;
}

// Names in the formatter's language, with Sunday or the first month at index 0, whichever weekday
// the locale's week begins on. The list is empty for a style that is neither a weekday nor a
// month, and for a formatter that is not a SimpleDateFormat, the class that exposes its symbols.
QStringList symbols(DateStyleType style, const icu::DateFormat &formatter)
{
    const auto *simple = dynamic_cast<const icu::SimpleDateFormat *>(&formatter);
    if (!simple)
        return {};
    const icu::DateFormatSymbols *table = simple->getDateFormatSymbols();
    if (!table)
        return {};
    using Symbols = icu::DateFormatSymbols;
    int32_t count = 0;
    const icu::UnicodeString *names = nullptr;
    // ICU's weekday list starts with an empty entry so that Sunday is 1.
    int first = 0;
    switch (style) {
    case DateStyleType::weekday: names = table->getWeekdays(count, Symbols::FORMAT, Symbols::WIDE); first = 1; break;
    case DateStyleType::shortWeekday: names = table->getWeekdays(count, Symbols::FORMAT, Symbols::ABBREVIATED); first = 1; break;
    case DateStyleType::veryShortWeekday: names = table->getWeekdays(count, Symbols::FORMAT, Symbols::NARROW); first = 1; break;
    case DateStyleType::month: names = table->getMonths(count, Symbols::FORMAT, Symbols::WIDE); break;
    case DateStyleType::shortMonth: names = table->getMonths(count, Symbols::FORMAT, Symbols::ABBREVIATED); break;
    case DateStyleType::veryShortMonth: names = table->getMonths(count, Symbols::FORMAT, Symbols::NARROW); break;
    default: return {};
    }
    QStringList list;
    // The arrays belong to the formatter's symbol table, so the names are copied out and the list
    // stays valid independently of the formatter.
    for (int32_t i = first; names && i < count; ++i)
        list.append(dateconv::fromIcu(names[i]));
    return list;
}

QList<DateComponentType> componentFlags()
{
    return {DateComponentType::year,   DateComponentType::month,   DateComponentType::day,
            DateComponentType::week,   DateComponentType::hour,    DateComponentType::minute,
            DateComponentType::second, DateComponentType::weekday, DateComponentType::weekdayOrdinal};
}

// Chooses the reader by format: the ISO kinds use their own cached formatter, the "/Date(...)/"
// form its regular expression, and the others a pattern formatter. Leniency matters only to the
// last group, and the "/Date(...)/" reader uses neither zone nor locale. An empty text is no date.
std::optional<Date> fromString(const QString &text, const DateFormatType &format, const TimeZoneType &timeZone,
                               const icu::Locale &locale, bool isLenient, const DateContext &context)
{
    if (text.isEmpty())
        return std::nullopt;
    auto &cache = ConcurrentFormatterCache::shared();
    if (format.isISO())
        return parseWith(cache.borrowISOFormatter(format, timeZone, locale, context), text);
    if (format.kind == DateFormatType::Kind::dotNet)
        return parseDotNet(text);
    QString source = text;
    // Feeds may end in a bare "Z" for UTC, which is spelled out as "GMT" for the zone field of
    // these patterns: "17 May 2024 10:00:00 Z" is read as "17 May 2024 10:00:00 GMT". Other
    // formats keep their text as it is.
    if ((format.kind == DateFormatType::Kind::rss || format.kind == DateFormatType::Kind::altRSS) && source.endsWith(u'Z')) {
        source.chop(1);
        source += QStringLiteral("GMT");
    }
    const auto zone = timeZone.timeZone(context);
    if (!zone)
        return std::nullopt;
    return parseWith(cache.borrowFormatter(format.stringFormat(), *zone, locale, isLenient), source);
}

// Finds the first date inside a longer text. The position in the text counts before the order of
// the formatters: every formatter is tried at one word start before the next start is looked at.
// In "Due 2024-05-17" nothing matches at "Due", then "yyyy-MM-dd" matches at "2024".
std::optional<Date> detectFromString(const QString &text, const DateContext &context)
{
    const icu::Locale locale = context.currentLocale();
    const icu::Locale posix("en_US_POSIX");
    const auto zone = context.defaultTimeZone();
    auto &cache = ConcurrentFormatterCache::shared();
    // Most specific first, so that a date-time is not read as its date alone.
    std::vector<icu::DateFormat *> formatters;
    // The fixed formats are written in English, hence the en_US_POSIX locale whatever the user's
    // own. Patterns without a zone field are read in the context's default zone. The formatters
    // are not lenient, since a lenient one would accept far more ordinary text as a date.
    for (const char16_t *pattern : {u"yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX", u"yyyy-MM-dd'T'HH:mm:ssXXXXX",
                                    u"yyyy-MM-dd'T'HH:mm:ss", u"yyyy-MM-dd", u"EEE, d MMM yyyy HH:mm:ss zzz",
                                    u"EEE, d MMM yyyy HH:mm:ss Z", u"d MMM yyyy HH:mm:ss zzz"})
        formatters.push_back(cache.borrowFormatter(QString::fromUtf16(pattern), *zone, posix, false));
    // Dates in the user's own style come after the fixed patterns, from the longest form to the
    // shortest, and without a time of day.
    for (auto style : {DateFormatterStyle::long_, DateFormatterStyle::medium, DateFormatterStyle::short_})
        formatters.push_back(cache.borrowFormatter(style, DateFormatterStyle::none, false, *zone, locale, false));

    const icu::UnicodeString source = dateconv::toIcu(text);
    for (int32_t start = 0; start < source.length(); ++start) {
        // Starting only where a word or number begins keeps a date from being cut out of a longer
        // run: in "12024-05-17" the "2024" is never tried, because a digit stands before it.
        const bool wordStart = QChar(source.charAt(start)).isLetterOrNumber() &&
                               (start == 0 || !QChar(source.charAt(start - 1)).isLetterOrNumber());
        if (!wordStart)
            continue;
        for (const auto &formatter : formatters) {
            if (!formatter)
                continue;
            icu::ParsePosition position(start);
            const UDate millis = formatter->parse(source, position);
            // A hit must end at a word boundary: "2024-05-17x" is no date.
            const int32_t end = position.getIndex();
            // ICU reports failure through the error index. A parse that consumed nothing is
            // refused too, as it would leave no last character for the check below.
            if (position.getErrorIndex() >= 0 || end <= start)
                continue;
            // Rejects a hit only if letters or digits stand on both sides of its end. After
            // "2024-05-17" a comma or a space is fine, and so is a letter behind a hit that itself
            // ends in punctuation.
            if (end < source.length() && QChar(source.charAt(end)).isLetterOrNumber() &&
                QChar(source.charAt(end - 1)).isLetterOrNumber())
                continue;
            return Date(dateconv::fromUDate(millis));
        }
    }
    return std::nullopt;
}

// Mirrors the branches of fromString, so a format is written by the counterpart of what reads it.
// The "/Date(...)/" form ignores the zone given here and shows the offset of the context's default
// zone.
std::optional<QString> toString(Date date, const DateFormatType &format, const TimeZoneType &timeZone,
                                const icu::Locale &locale, const DateContext &context)
{
    auto &cache = ConcurrentFormatterCache::shared();
    if (format.isISO())
        return formatWith(cache.borrowISOFormatter(format, timeZone, locale, context), date);
    if (format.kind == DateFormatType::Kind::dotNet)
        return writeDotNet(date, context);
    const auto zone = timeZone.timeZone(context);
    if (!zone)
        return std::nullopt;
    return formatWith(cache.borrowFormatter(format.stringFormat(), *zone, locale, true), date);
}

std::optional<QString> toString(Date date, DateFormatterStyle dateStyle, DateFormatterStyle timeStyle, bool isRelative,
                                const icu::TimeZone &timeZone, const icu::Locale &locale)
{
    return formatWith(
        ConcurrentFormatterCache::shared().borrowFormatter(dateStyle, timeStyle, isRelative, timeZone, locale, true), date);
}

// Handles three groups: the four named styles format date and time together, ordinalDay writes the
// day of the month through a number formatter, and the rest pick one name from a symbol list. The
// first group uses the local zone, the others the current calendar's default zone; these can
// differ when the context names no zone.
std::optional<QString> toString(Date date, DateStyleType style, const DateContext &context)
{
    auto &cache = ConcurrentFormatterCache::shared();
    const DateComponents c = components(date, context);
    switch (style) {
    case DateStyleType::short_:
    case DateStyleType::medium:
    case DateStyleType::long_:
    case DateStyleType::full: {
        const DateFormatterStyle named = style == DateStyleType::short_   ? DateFormatterStyle::short_
                                         : style == DateStyleType::medium ? DateFormatterStyle::medium
                                         : style == DateStyleType::long_  ? DateFormatterStyle::long_
                                                                          : DateFormatterStyle::full;
        return toString(date, named, named, false, *context.localTimeZone(), context.currentLocale());
    }
    case DateStyleType::ordinalDay: {
        auto formatter = cache.borrowOrdinalFormatter(context.currentLocale());
        if (!formatter || !c.day)
            return std::nullopt;
        icu::UnicodeString text;
        formatter->format(int64_t(*c.day), text);
        if (text.isEmpty())
            return std::nullopt;
        return dateconv::fromIcu(text);
    }
    default: break;
    }
    // Borrowed only for its table of names in the current locale; nothing is formatted with it, so
    // its pattern has no influence on the result.
    auto formatter = cache.borrowFormatter(DateFormatType::standard.stringFormat(), *context.defaultTimeZone(),
                                           context.currentLocale(), true);
    if (!formatter)
        return std::nullopt;
    const QStringList names = symbols(style, *formatter);
    const bool weekdayStyle = style == DateStyleType::weekday || style == DateStyleType::shortWeekday ||
                              style == DateStyleType::veryShortWeekday;
    const std::optional<int64_t> position = weekdayStyle ? c.weekday : c.month;
    // Positions count from 1 and the list from 0: a Thursday, weekday 5, takes index 4. The range
    // check also covers an empty list and a calendar whose month number has no name in the list.
    if (!position || *position < 1 || *position > names.size())
        return std::nullopt;
    return names.at(*position - 1);
}

// Short distances are judged by elapsed seconds, longer ones by the calendar. Below two weeks only
// the duration counts, so 36 hours ago is oneDayPast even where the calendar says two days. The
// checks run from small to large and each relies on the earlier ones having returned.
RelativeTimeType relativeTimeType(Date date, const DateContext &context)
{
    const double diff = context.currentTime() - seconds(date);
    const double d = std::fabs(diff);
    // A date equal to now has a difference of 0 and counts as future, which makes it nowFuture.
    const bool past = diff > 0;
    const auto pick = [past](RelativeTimeType pastCase) {
        // Depends on the enum's order: each future case must directly follow its past case.
        return past ? pastCase : RelativeTimeType(int(pastCase) + 1);
    };
    if (d <= 10)
        return pick(RelativeTimeType::nowPast);
    if (d < 60)
        return pick(RelativeTimeType::secondsPast);
    if (d < 120)
        return pick(RelativeTimeType::oneMinutePast);
    if (d < 3600)
        return pick(RelativeTimeType::minutesPast);
    if (d < 7200)
        return pick(RelativeTimeType::oneHourPast);
    if (d < 86400)
        return pick(RelativeTimeType::hoursPast);
    if (d < 172800)
        return pick(RelativeTimeType::oneDayPast);
    if (d < 604800)
        return pick(RelativeTimeType::daysPast);
    if (d < 1209600)
        return pick(RelativeTimeType::oneWeekPast);
    if (d < 2419200) {
        const bool one = compare(date, {past ? DateComparisonType::Kind::isLastWeek : DateComparisonType::Kind::isNextWeek, {}}, context);
        return pick(one ? RelativeTimeType::oneWeekPast : RelativeTimeType::weeksPast);
    }
    // From 28 days on, the year decides between months and years, not the length of time. Seen on
    // 20 January, 10 December is only 41 days back but lies in the previous year, so it becomes
    // oneYearPast.
    if (compare(date, {DateComparisonType::Kind::isThisYear, {}}, context)) {
        const bool one = compare(date, {past ? DateComparisonType::Kind::isLastMonth : DateComparisonType::Kind::isNextMonth, {}}, context);
        return pick(one ? RelativeTimeType::oneMonthPast : RelativeTimeType::monthsPast);
    }
    const bool one = compare(date, {past ? DateComparisonType::Kind::isLastYear : DateComparisonType::Kind::isNextYear, {}}, context);
    return pick(one ? RelativeTimeType::oneYearPast : RelativeTimeType::yearsPast);
}

// The caller's strings come first, case by case, and defaultText covers the cases they lack.
// Weeks, months and years are counted by calendar units, the smaller ones by elapsed time; when a
// calendar count cannot be computed there is no text at all.
std::optional<QString> toStringWithRelativeTime(Date date, const std::optional<std::map<RelativeTimeType, QString>> &strings,
                                                const DateContext &context)
{
    const RelativeTimeType kind = relativeTimeType(date, context);
    QString text;
    if (strings && !strings->empty() && strings->contains(kind))
        text = strings->at(kind);
    else
        text = defaultText(kind, context);

    const Date now(context.currentTime());
    // Each step rounds the value the step before rounded (halves away from zero).
    const double s = std::fabs(seconds(now) - seconds(date));
    // Rounding in steps can differ from rounding once: 8970 seconds are 149.5 minutes, rounded to
    // 150, then 2.5 hours, rounded to 3, although 8970 / 3600 is about 2.49.
    const double m = std::round(s / 60);
    const double h = std::round(m / 60);
    const double days = std::round(h / 24);
    const auto calendarUnits = [&](DateComponentType type) -> std::optional<double> {
        // The result of since is negative for a past date; the text already expresses the
        // direction, so only the size is kept.
        const auto units = since(date, now, type, context);
        return units ? std::optional(std::fabs(double(*units))) : std::nullopt;
    };
    std::optional<double> number;
    // Clearing the lowest bit maps a future case to its past partner, so one label serves both. It
    // works only while past cases have even values and their future partners the next odd ones.
    switch (RelativeTimeType(int(kind) & ~1)) {
    case RelativeTimeType::secondsPast: number = s; break;
    case RelativeTimeType::minutesPast: number = m; break;
    case RelativeTimeType::hoursPast: number = h; break;
    case RelativeTimeType::daysPast: number = days; break;
    case RelativeTimeType::weeksPast:
        if (!(number = calendarUnits(DateComponentType::week)))
            return std::nullopt;
        break;
    case RelativeTimeType::monthsPast:
        if (!(number = calendarUnits(DateComponentType::month)))
            return std::nullopt;
        break;
    case RelativeTimeType::yearsPast:
        if (!(number = calendarUnits(DateComponentType::year)))
            return std::nullopt;
        break;
    // The cases for now and for a single unit return their text untouched, so a placeholder in a
    // caller's string for them stays visible.
    default: return text;
    }
    return withNumber(text, *number);
}

// Reduces the calendar tests to sameUnit, with the other date, now or a moved now as partner, and
// the order tests to comparing seconds. The order tests include equality: a date equal to the
// other is both earlier and later, and one equal to now is in the future and in the past.
bool compare(Date date, const DateComparisonType &comparison, const DateContext &context)
{
    using Kind = DateComparisonType::Kind;
    const Date now(context.currentTime());
    // "Next" and "tomorrow" compare with now moved forward, "last" and "yesterday" with now
    // moved back, whichever side of now the date lies on.
    const auto forward = [&](Kind test, CalendarComponent unit, int sign) {
        return sameAsMovedNow(date, test, unit, sign, context);
    };
    switch (comparison.kind) {
    case Kind::isSameDay:
    case Kind::isSameWeek:
    case Kind::isSameMonth:
    case Kind::isSameYear: return sameUnit(date, comparison.other, comparison.kind, context);
    case Kind::isEarlier: return seconds(date) <= seconds(comparison.other);
    case Kind::isLater: return seconds(date) >= seconds(comparison.other);
    case Kind::isToday: return sameUnit(date, now, Kind::isSameDay, context);
    case Kind::isThisWeek: return sameUnit(date, now, Kind::isSameWeek, context);
    case Kind::isThisMonth: return sameUnit(date, now, Kind::isSameMonth, context);
    case Kind::isThisYear: return sameUnit(date, now, Kind::isSameYear, context);
    case Kind::isTomorrow: return forward(Kind::isSameDay, CalendarComponent::day, 1);
    case Kind::isYesterday: return forward(Kind::isSameDay, CalendarComponent::day, -1);
    case Kind::isNextWeek: return forward(Kind::isSameWeek, CalendarComponent::weekOfYear, 1);
    case Kind::isLastWeek: return forward(Kind::isSameWeek, CalendarComponent::weekOfYear, -1);
    case Kind::isNextMonth: return forward(Kind::isSameMonth, CalendarComponent::month, 1);
    case Kind::isLastMonth: return forward(Kind::isSameMonth, CalendarComponent::month, -1);
    case Kind::isNextYear: return forward(Kind::isSameYear, CalendarComponent::year, 1);
    case Kind::isLastYear: return forward(Kind::isSameYear, CalendarComponent::year, -1);
    case Kind::isInTheFuture: return seconds(date) >= seconds(now);
    case Kind::isInThePast: return seconds(date) <= seconds(now);
    case Kind::isWeekend:
    case Kind::isWeekday: {
        auto calendar = context.currentCalendar();
        const int32_t lower = calendar->getMinimum(UCAL_DAY_OF_WEEK);
        // ICU numbers weekdays from 1 for Sunday to 7 for Saturday, so upper is 8 and upper -
        // lower is 7. The weekend is therefore Saturday and Sunday in every locale. If the weekday
        // cannot be read, the date counts as a weekday.
        const int32_t upper = calendar->getMaximum(UCAL_DAY_OF_WEEK) + 1;
        const auto weekday = components(date, context).weekday;
        const bool weekend = weekday && (*weekday == lower || *weekday == upper - lower);
        return comparison.kind == Kind::isWeekend ? weekend : !weekend;
    }
    }
    return false;
}

// Reads a single field with a new calendar; components is the better choice for several fields, as
// it shares one calendar among them.
std::optional<int64_t> component(Date date, DateComponentType type, const DateContext &context)
{
    auto calendar = context.currentCalendar();
    if (auto value = cm::field(*calendar, seconds(date), fieldOf(type)))
        return *value;
    return std::nullopt;
}

// Each field is read on its own, so one that fails is empty while the rest stay usable.
DateComponents components(Date date, const DateContext &context)
{
    auto calendar = context.currentCalendar();
    const auto get = [&](UCalendarDateFields field) -> std::optional<int64_t> {
        if (auto value = cm::field(*calendar, seconds(date), field))
            return *value;
        return std::nullopt;
    };
    // The values are assigned by position, so their order has to match the fields of
    // DateComponents; most share one type, and the compiler would not notice a swap.
    return {get(UCAL_YEAR),   get(UCAL_MONTH),  get(UCAL_DATE),        get(UCAL_WEEK_OF_YEAR),
            get(UCAL_HOUR_OF_DAY), get(UCAL_MINUTE), get(UCAL_SECOND), get(UCAL_DAY_OF_WEEK),
            get(UCAL_DAY_OF_WEEK_IN_MONTH)};
}

// Positive when date is later than other. Seconds, minutes and hours are whole units of elapsed
// time, cut toward zero: -90 seconds are -1 minute. Larger units count the boundaries crossed, so
// from 31 December to 1 January is one day, one month and one year.
std::optional<int64_t> since(Date date, Date other, DateComponentType type, const DateContext &context)
{
    const double elapsed = seconds(date) - seconds(other);
    switch (type) {
    case DateComponentType::second: return int64_t(std::trunc(elapsed));
    case DateComponentType::minute: return int64_t(std::trunc(elapsed / 60));
    case DateComponentType::hour: return int64_t(std::trunc(elapsed / 3600));
    default: break;
    }
    const auto mine = ordinality(seconds(date), type, context);
    const auto theirs = ordinality(seconds(other), type, context);
    if (!mine || !theirs)
        return std::nullopt;
    return *mine - *theirs;
}

std::optional<int64_t> numberOfDaysInMonth(Date date, const DateContext &context)
{
    auto calendar = context.currentCalendar();
    const auto range = cm::actualRange(*calendar, seconds(date), UCAL_DATE);
    if (!range)
        return std::nullopt;
    // Both ends of the range count: 1 to 29 in February 2024 gives 29 - 1 + 1 = 29.
    return int64_t(range->second) - range->first + 1;
}

// The day of the month on which the week of the date begins, counting weeks from Sunday whatever
// the calendar's first weekday. Wednesday 15 May 2024 has weekday 4 and moves by 1 - 4 = -3 days,
// to 12. The day may belong to the month before.
std::optional<int64_t> firstDayOfWeek(Date date, const DateContext &context)
{
    const auto weekday = components(date, context).weekday;
    if (!weekday)
        return std::nullopt;
    // Moved by calendar days, not 86,400-second steps, so that a daylight-saving change in
    // between cannot land on the wrong day.
    const auto first = adjust(date, DateComponentType::day, 1 - *weekday, context);
    return first ? components(*first, context).day : std::nullopt;
}

std::optional<int64_t> firstDayOfNextWeek(Date date, const DateContext &context)
{
    const auto weekday = components(date, context).weekday;
    if (!weekday)
        return std::nullopt;
    // The next Sunday lies 8 minus the weekday ahead: from a Wednesday (4) four days, from a
    // Sunday (1) a full seven, so the result is never the date's own day.
    const auto first = adjust(date, DateComponentType::day, 8 - *weekday, context);
    return first ? components(*first, context).day : std::nullopt;
}

// Moves the date by whole units of the current calendar, with larger units carrying, unlike the
// overload below, which sets fields to given values.
std::optional<Date> adjust(Date date, DateComponentType type, int64_t offset, const DateContext &context)
{
    auto calendar = context.currentCalendar();
    return dateOf(cm::add(*calendar, seconds(date), fieldOf(type), offset));
}

// An empty argument keeps the date's own field, so 0 and "no value" mean different things: a
// minute of 0 clears the minutes. The year cannot be changed here, and the date is rebuilt from
// whole seconds.
std::optional<Date> adjust(Date date, std::optional<int64_t> hour, std::optional<int64_t> minute,
                           std::optional<int64_t> second, std::optional<int64_t> day, std::optional<int64_t> month,
                           const DateContext &context)
{
    DateComponents c = components(date, context);
    if (month)
        c.month = month;
    if (day)
        c.day = day;
    if (hour)
        c.hour = hour;
    if (minute)
        c.minute = minute;
    if (second)
        c.second = second;
    return dateOf(c, context);
}

// The given calendar matters only for startOfWeek and endOfWeek, where it decides on which weekday
// the week begins. The other cases work in the context's current calendar, and endOfWeek uses it
// for its final step.
std::optional<Date> dateFor(Date date, const DateAdjustmentType &adjustment, const icu::Calendar &calendar,
                            const DateContext &context)
{
    using Kind = DateAdjustmentType::Kind;
    const DateComponents c = components(date, context);
    switch (adjustment.kind) {
    case Kind::nearestMinute: {
        if (adjustment.value <= 0 || !c.minute)
            return std::nullopt;
        // Adding half the step before the integer division rounds to the nearest multiple. With a
        // step of 15, minute 37 gives (37 + 7) / 15 = 2, so 30, and minute 38 gives 45. Minute 58
        // gives 60, which relies on the calendar carrying it into the next hour. The seconds are
        // kept.
        const int64_t k = std::min(adjustment.value, 60);
        const int64_t rounded = k * ((*c.minute + k / 2) / k);
        return adjust(date, std::nullopt, rounded, std::nullopt, std::nullopt, std::nullopt, context);
    }
    case Kind::nearestHour: {
        if (adjustment.value <= 0 || !c.hour)
            return std::nullopt;
        // The same rounding for hours, decided by the hour field alone: with a step of 6, hour 8
        // gives (8 + 3) / 6 = 1, so 6, and hour 9 gives 12. Hour 22 gives 24, the start of the
        // next day once carried.
        const int64_t k = std::min(adjustment.value, 24);
        const int64_t rounded = k * ((*c.hour + k / 2) / k);
        return adjust(date, rounded, 0, std::nullopt, std::nullopt, std::nullopt, context);
    }
    case Kind::startOfDay: return adjust(date, 0, 0, 0, c.day, c.month, context);
    case Kind::endOfDay: return adjust(date, 23, 59, 59, c.day, c.month, context);
    case Kind::startOfWeek: {
        // Works on a copy because reading fields moves a calendar to the date in question, and the
        // caller's calendar is const.
        std::unique_ptr<icu::Calendar> given(calendar.clone());
        const double at = seconds(date);
        const auto first = cm::startOfWeek(*given, at);
        if (!first)
            return std::nullopt;
        const auto era = cm::field(*given, *first, UCAL_ERA);
        const auto year = cm::field(*given, *first, UCAL_YEAR);
        const auto month = cm::field(*given, *first, UCAL_MONTH);
        const auto day = cm::field(*given, *first, UCAL_DATE);
        // The day comes from the start of the week but the time of day from the date itself, so a
        // Wednesday at 15:20 becomes the week's first day at 15:20, not midnight. The nanoseconds
        // are carried over as well.
        const auto hour = cm::field(*given, at, UCAL_HOUR_OF_DAY);
        const auto minute = cm::field(*given, at, UCAL_MINUTE);
        const auto second = cm::field(*given, at, UCAL_SECOND);
        if (!era || !year || !month || !day || !hour || !minute || !second)
            return std::nullopt;
        cm::Fields fields;
        // The era goes along because in calendars with several eras a year number alone does not
        // name one year.
        fields.era = *era;
        fields.year = *year;
        fields.month = *month;
        fields.day = *day;
        fields.hour = *hour;
        fields.minute = *minute;
        fields.second = *second;
        fields.nanosecond = cm::nanosecond(at);
        return dateOf(cm::build(*given, fields));
    }
    case Kind::endOfWeek: {
        const auto start = dateFor(date, DateAdjustmentType::startOfWeek, calendar, context);
        if (!start)
            return std::nullopt;
        auto current = context.currentCalendar();
        // Six calendar days after the first day, at the same time of day; adding days rather than
        // seconds keeps that time across a clock change.
        return dateOf(cm::add(*current, seconds(*start), UCAL_DATE, 6));
    }
    case Kind::startOfMonth: return adjust(date, std::nullopt, std::nullopt, std::nullopt, 1, std::nullopt, context);
    case Kind::endOfMonth:
        return adjust(date, std::nullopt, std::nullopt, std::nullopt, numberOfDaysInMonth(date, context), std::nullopt, context);
    case Kind::tomorrow:
    case Kind::yesterday: {
        // The day is taken from now, not from the date, which contributes only its time: with now
        // on 17 May, a date of 3 March 08:15 becomes 18 May 08:15 for tomorrow.
        auto current = context.currentCalendar();
        const auto t = cm::add(*current, context.currentTime(), UCAL_DATE, adjustment.kind == Kind::tomorrow ? 1 : -1);
        DateComponents moved = c;
        const DateComponents target = t ? components(Date(*t), context) : DateComponents{};
        moved.year = target.year;
        moved.month = target.month;
        moved.day = target.day;
        return dateOf(moved, context);
    }
    case Kind::startOfYear:
    case Kind::endOfYear: {
        if (!c.year)
            return std::nullopt;
        const bool start = adjustment.kind == Kind::startOfYear;
        // The first or last day is found by writing it as text and reading it back: year 2024
        // gives "2024-01-01" or "2024-12-31". The time of day is then set to the first or last
        // second below.
        const QString text = QString::number(*c.year) + (start ? QStringLiteral("-01-01") : QStringLiteral("-12-31"));
        const auto day = fromString(text, DateFormatType::isoDate, TimeZoneType::local, context.currentLocale(), true, context);
        if (!day)
            return std::nullopt;
        DateComponents p = components(*day, context);
        p.hour = start ? 0 : 23;
        p.minute = start ? 0 : 59;
        p.second = start ? 0 : 59;
        return dateOf(p, context);
    }
    }
    return std::nullopt;
}

} // namespace varnolt::datehelper
