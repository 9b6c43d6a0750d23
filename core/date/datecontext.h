#pragma once

#include "text/uitext.h"

#include <QString>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>

namespace varnolt {

/// What the date operations read from the system: the present moment, the locale and the time
/// zone that make up the current calendar, and the translated texts of relative times. Every
/// field left empty is read from the system at each call, so the default context always follows
/// the user's current settings; tests fix them without touching the process.
struct DateContext {
    /// Seconds from 2001-01-01 00:00:00 UTC; no value: the clock, read at each use.
    std::optional<double> now;
    /// ICU locale id ("en_US", "ja_JP"); empty: ICU's default locale.
    QString locale;
    /// Time zone id ("Europe/Berlin", "Asia/Kathmandu"); empty: the process's default zone for
    /// the current calendar and the host's zone where the local zone is asked for.
    QString timeZone;
    /// The translated "Localizable" table for relative-time texts; no value: the user's
    /// interface language's table; null: none (the English texts).
    std::optional<std::shared_ptr<const TextTable>> texts;

    /// The present moment in seconds from the reference date.
    double currentTime() const;
    icu::Locale currentLocale() const;
    /// The process's default zone (or the context's).
    std::unique_ptr<icu::TimeZone> defaultTimeZone() const;
    /// The system's local zone (or the context's).
    std::unique_ptr<icu::TimeZone> localTimeZone() const;
    /// A new calendar of the current locale and default zone; its first weekday is the locale's.
    /// Never null: ICU falls back to the Gregorian calendar.
    std::unique_ptr<icu::Calendar> currentCalendar() const;
    /// The table relative-time texts are looked up in; null for none.
    std::shared_ptr<const TextTable> textTable() const;
};

namespace dateconv {

/// Seconds between 1970-01-01 and 2001-01-01 (UTC).
inline constexpr double referenceSince1970 = 978307200.0;

inline icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

inline QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

/// ICU's milliseconds since 1970 from seconds since the reference date.
inline UDate toUDate(double secondsSinceReference) { return (secondsSinceReference + referenceSince1970) * 1000.0; }
inline double fromUDate(UDate milliseconds) { return milliseconds / 1000.0 - referenceSince1970; }

} // namespace dateconv

} // namespace varnolt
