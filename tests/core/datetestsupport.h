#pragma once

// Fixed calendars for the date tests: each context names its locale, zone and present moment,
// so the tests pass whatever TZ and LANG the machine has.

#include "core/date/date.h"

#include <QString>

#include <cmath>
#include <ostream>

// Readable failures for texts (found by argument-dependent lookup, so outside our namespace).
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace varnolt {

inline void PrintTo(const Date &date, std::ostream *out)
{
    *out << "Date(" << qPrintable(date.isoTimestampUTC()) << ")";
}

namespace datetest {

inline DateContext context(const char *locale, const char *zone)
{
    DateContext c;
    c.locale = QString::fromLatin1(locale);
    c.timeZone = QString::fromLatin1(zone);
    c.texts = std::shared_ptr<const TextTable>();
    return c;
}

inline DateContext berlin() { return context("en_US", "Europe/Berlin"); }
inline DateContext kathmandu() { return context("ja_JP", "Asia/Kathmandu"); }

/// The date of a local wall time in the context's zone.
inline Date local(const DateContext &c, int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                  int64_t nanosecond = 0)
{
    DateBuilderArguments a;
    a.era = std::nullopt;
    a.year = year;
    a.month = month;
    a.day = day;
    a.hour = hour;
    a.minute = minute;
    a.second = second;
    a.nanosecond = nanosecond;
    return *Date::build(a, c);
}

/// The same context with its present moment fixed.
inline DateContext at(DateContext c, Date now)
{
    c.now = now.timeIntervalSinceReferenceDate();
    return c;
}

/// "yyyy-MM-dd HH:mm:ss" of a date in the context's zone, for readable expectations.
inline QString wall(const Date &date, const DateContext &c) { return date.text(QStringLiteral("yyyy-MM-dd HH:mm:ss"), c); }

} // namespace datetest
} // namespace varnolt
