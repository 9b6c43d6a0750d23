#pragma once

#include "core/date/datecontext.h"

#include <QHash>
#include <QString>

#include <unicode/datefmt.h>
#include <unicode/numfmt.h>

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

namespace varnolt {

enum class DateFormatterStyle;

namespace datehelper {

struct DateFormatType;
struct TimeZoneType;

/// The ISO 8601 formatters of the five ISO format kinds: each option set is a fixed pattern read
/// and written with locale en_US_POSIX.
///
/// | kind              | options                                   | pattern                             |
/// |-------------------|-------------------------------------------|-------------------------------------|
/// | `isoYear`         | year, fractional seconds                  | "yyyy"                              |
/// | `isoYearMonth`    | year, month, dash separator               | "yyyy-MM"                           |
/// | `isoDate`         | full date                                 | "yyyy-MM-dd"                        |
/// | `isoDateTime`     | internet date-time                        | "yyyy-MM-dd'T'HH:mm:ssXXXXX"        |
/// | `isoDateTimeFull` | internet date-time, fractional seconds    | "yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX"    |
///
/// "XXXXX" writes "Z" for UTC and "+05:45" otherwise, and reads both.
QString isoPattern(const DateFormatType &kind);

/// Date formatters by their settings, built once per distinct set of settings and kept for the
/// run. ICU formatters must not be shared between threads, so the cache keeps one prototype per
/// key and every request gets its own clone, which the caller owns. Lookups share a lock;
/// registrations take it alone. Nothing is ever removed.
///
/// Cloning costs several times a formatting (a clone also rebuilds its zone formatter at first
/// use), so the date operations borrow instead: each thread keeps one clone per key for itself and
/// reuses it until that key is registered anew.
class ConcurrentFormatterCache {
public:
    ConcurrentFormatterCache();
    ConcurrentFormatterCache(const ConcurrentFormatterCache &) = delete;
    ConcurrentFormatterCache &operator=(const ConcurrentFormatterCache &) = delete;

    /// The process's cache, made on first use.
    static ConcurrentFormatterCache &shared();

    /// A strict en_US_POSIX formatter of an ISO kind in the zone of `timeZone`; null when the zone
    /// is absent. Any other kind is a programming error and stops the program.
    std::unique_ptr<icu::DateFormat> cachedISOFormatter(const DateFormatType &kind, const TimeZoneType &timeZone,
                                                        const icu::Locale &locale, const DateContext &context = {});
    /// A formatter of a pattern of Unicode date field symbols; null when ICU rejects the pattern.
    std::unique_ptr<icu::DateFormat> cachedFormatter(const QString &pattern, const icu::TimeZone &timeZone,
                                                     const icu::Locale &locale, bool isLenient);
    /// A formatter of date and time styles; with `doesRelativeDateFormatting` the date reads
    /// "today", "yesterday" where the locale has such words.
    std::unique_ptr<icu::DateFormat> cachedFormatter(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle,
                                                     bool doesRelativeDateFormatting, const icu::TimeZone &timeZone,
                                                     const icu::Locale &locale, bool isLenient);
    /// A copy of the shared number formatter (decimal, ICU's default locale).
    std::unique_ptr<icu::NumberFormat> cachedNumberFormatter();
    /// An ordinal number formatter of `locale` ("1st", "2nd" in English).
    std::unique_ptr<icu::NumberFormat> cachedOrdinalFormatter(const icu::Locale &locale);

    /// This thread's own copy of the formatter of the same settings as the `cached...` functions,
    /// owned by the cache: use it at once, on this thread only; it stays valid until this thread's
    /// next request for the same key. Null where the `cached...` function gives null.
    icu::DateFormat *borrowISOFormatter(const DateFormatType &kind, const TimeZoneType &timeZone,
                                        const icu::Locale &locale, const DateContext &context = {});
    icu::DateFormat *borrowFormatter(const QString &pattern, const icu::TimeZone &timeZone, const icu::Locale &locale,
                                     bool isLenient);
    icu::DateFormat *borrowFormatter(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle,
                                     bool doesRelativeDateFormatting, const icu::TimeZone &timeZone,
                                     const icu::Locale &locale, bool isLenient);
    icu::NumberFormat *borrowOrdinalFormatter(const icu::Locale &locale);

    /// A copy of the formatter stored under `key`, or null.
    std::unique_ptr<icu::DateFormat> retrieveISOFormatter(const QString &key) const;
    std::unique_ptr<icu::DateFormat> retrieveFormatter(const QString &key) const;
    /// Stores `formatter` under `key`, replacing any entry.
    void registerISOFormatter(std::unique_ptr<icu::DateFormat> formatter, const QString &key);
    void registerFormatter(std::unique_ptr<icu::DateFormat> formatter, const QString &key);

    /// How many formatters have been built (each key once, unless two threads race on it).
    int builtCount() const;

private:
    template <typename Formatter>
    struct Store {
        struct Entry {
            std::unique_ptr<Formatter> prototype;
            uint64_t version = 0; ///< changes with every registration under the key
        };
        mutable std::shared_mutex lock;
        std::unordered_map<QString, Entry> entries;
        std::unique_ptr<Formatter> retrieve(const QString &key) const;
        void store(std::unique_ptr<Formatter> formatter, const QString &key);
    };
    template <typename Formatter, typename Build>
    std::unique_ptr<Formatter> getOrBuild(Store<Formatter> &store, const QString &key, Build build);
    template <typename Formatter, typename Build>
    Formatter *borrow(Store<Formatter> &store, const QString &key, Build build);

    struct Keyed {
        QString key;
        std::function<std::unique_ptr<icu::DateFormat>()> build;
    };
    Keyed isoKey(const DateFormatType &kind, const TimeZoneType &timeZone, const icu::Locale &locale,
                 const DateContext &context) const;
    Keyed patternKey(const QString &pattern, const icu::TimeZone &timeZone, const icu::Locale &locale,
                     bool isLenient) const;
    Keyed styleKey(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle, bool doesRelativeDateFormatting,
                   const icu::TimeZone &timeZone, const icu::Locale &locale, bool isLenient) const;
    std::function<std::unique_ptr<icu::NumberFormat>()> ordinalBuild(const icu::Locale &locale) const;

    const uint64_t m_id; ///< tells this cache's borrowed copies from another's

    Store<icu::DateFormat> m_isoFormatters;
    Store<icu::DateFormat> m_formatters;
    Store<icu::NumberFormat> m_numberFormatters;
    std::atomic<int> m_built{0};
};

} // namespace datehelper
} // namespace varnolt
