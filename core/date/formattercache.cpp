/*
 * Turns formatter settings into ready ICU formatters without building the same one again and
 * again. Each request is first reduced to a text key and a build function; getOrBuild then returns
 * a clone the caller owns, while borrow returns a pointer to a clone kept by the calling thread.
 * Both read prototypes from a locked store and, on a miss, build one, store it and read the store
 * again. Versions drawn from one process-wide counter tell a thread when its clone is out of date.
 * A setting that changes the built formatter must also be in the key, or two requests would share
 * one wrongly.
 */
#include "core/date/formattercache.h"

#include "core/date/calendarmath.h"
#include "core/date/date.h"
#include "core/date/datehelper.h"

#include <QtGlobal>

#include <unicode/rbnf.h>
#include <unicode/smpdtfmt.h>

#include <mutex>

namespace varnolt::datehelper {

namespace {

// Key parts are joined by a separator no pattern or id contains in practice; equal settings give
// equal keys, so the cache holds one formatter per distinct set.
QString joinKey(std::initializer_list<QString> parts) { return QStringList(parts).join(QChar(0x1f)); }

// The raw offset is in milliseconds and leaves out daylight saving, so Asia/Kathmandu at +05:45
// gives "Asia/Kathmandu/20700000". It keeps apart zones that carry the same id but different
// offsets.
QString zoneKey(const icu::TimeZone &zone)
{
    icu::UnicodeString id;
    zone.getID(id);
    return dateconv::fromIcu(id) + u'/' + QString::number(zone.getRawOffset());
}

// getName() includes keywords such as "@calendar=buddhist", so locales that differ only there get
// separate entries.
QString localeKey(const icu::Locale &locale) { return QString::fromUtf8(locale.getName()); }

} // namespace

QString isoPattern(const DateFormatType &kind)
{
    switch (kind.kind) {
    // Lower-case yyyy is the calendar year. YYYY would be the week-based year, which differs
    // around New Year: 2024-12-30 already belongs to week-year 2025.
    case DateFormatType::Kind::isoYear: return QStringLiteral("yyyy");
    case DateFormatType::Kind::isoYearMonth: return QStringLiteral("yyyy-MM");
    case DateFormatType::Kind::isoDate: return QStringLiteral("yyyy-MM-dd");
    // The quotes make T a literal; unquoted letters are read as pattern fields.
    case DateFormatType::Kind::isoDateTime: return QStringLiteral("yyyy-MM-dd'T'HH:mm:ssXXXXX");
    case DateFormatType::Kind::isoDateTimeFull: return QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX");
    default: break;
    }
    // qFatal ends the program, so no return value follows.
    qFatal("Unimplemented format %s", qUtf8Printable(kind.stringFormat()));
}

namespace {

// Registration versions and cache ids, unique in the process.
std::atomic<uint64_t> nextVersion{1};

} // namespace

template <typename Formatter>
std::unique_ptr<Formatter> ConcurrentFormatterCache::Store<Formatter>::retrieve(const QString &key) const
{
    // The lock is held until the clone is made, because a registration under the same key destroys
    // the old prototype. Readers can still clone side by side.
    std::shared_lock reading(lock);
    const auto found = entries.find(key);
    if (found == entries.end())
        return nullptr;
    return std::unique_ptr<Formatter>(found->second.prototype->clone());
}

// Takes ownership and replaces any entry under the key. The formatter must not be null, since the
// readers call clone() on the prototype unchecked.
template <typename Formatter>
void ConcurrentFormatterCache::Store<Formatter>::store(std::unique_ptr<Formatter> formatter, const QString &key)
{
    // Drawing the number before taking the lock is fine: borrow tests versions for being
    // different, not for being newer. Relaxed order is enough for uniqueness, and the lock
    // publishes the entry itself.
    const uint64_t version = nextVersion.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock writing(lock);
    entries.insert_or_assign(key, Entry{std::move(formatter), version});
}

template <typename Formatter, typename Build>
std::unique_ptr<Formatter> ConcurrentFormatterCache::getOrBuild(Store<Formatter> &store, const QString &key, Build build)
{
    if (auto found = store.retrieve(key))
        return found;
    // Two threads that miss together both build; the later store remains and each gets a copy of
    // what is stored when it reads again.
    std::unique_ptr<Formatter> made = build();
    // A failed build is not stored or counted, so the next request for the key tries again.
    if (!made)
        return nullptr;
    m_built.fetch_add(1, std::memory_order_relaxed);
    store.store(std::move(made), key);
    return store.retrieve(key);
}

namespace {

// One thread's own clones, by cache and key, with the version each was cloned from.
template <typename Formatter>
struct ThreadCopy {
    // The counter starts at 1, so 0 matches no stored entry and a fresh slot gets its clone at
    // first use.
    uint64_t version = 0;
    std::unique_ptr<Formatter> formatter;
};
template <typename Formatter>
using ThreadCopies = std::unordered_map<QString, ThreadCopy<Formatter>>;

// There is one map per thread and formatter type, so both date stores share a map. As versions are
// unique across stores, an equal key in the other store leads to a new clone, not to a mix-up.
template <typename Formatter>
ThreadCopies<Formatter> &threadCopies()
{
    // The clones are freed when their thread ends.
    thread_local ThreadCopies<Formatter> copies;
    return copies;
}

} // namespace

// Finds this thread's slot, refreshes it from the store if needed and returns its pointer, which
// the slot goes on owning. No lock is needed to use the result, as no other thread reaches this
// slot.
template <typename Formatter, typename Build>
Formatter *ConcurrentFormatterCache::borrow(Store<Formatter> &store, const QString &key, Build build)
{
    // References into an unordered_map survive rehashing, so this one stays good for the whole
    // call. The cache id in front keeps equal keys of two caches apart.
    ThreadCopy<Formatter> &copy = threadCopies<Formatter>()[QString::number(m_id) + u'/' + key];
    // The first pass may miss, build and store; the second then finds that entry, because entries
    // are added or replaced but not removed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            // The inner block releases the shared lock before the build. store() takes the same
            // mutex exclusively, so holding it here would block this thread on itself.
            std::shared_lock reading(store.lock);
            const auto found = store.entries.find(key);
            if (found != store.entries.end()) {
                // With a copy at version 5 and the entry registered anew as 9, the clone is
                // replaced and pointers lent earlier from this slot become invalid. With equal
                // versions the same pointer is returned.
                if (copy.version != found->second.version || !copy.formatter) {
                    copy.formatter.reset(found->second.prototype->clone());
                    copy.version = found->second.version;
                }
                return copy.formatter.get();
            }
        }
        std::unique_ptr<Formatter> made = build();
        if (!made)
            return nullptr;
        m_built.fetch_add(1, std::memory_order_relaxed);
        store.store(std::move(made), key);
    }
    return nullptr;
}

// The id comes from the version counter and is not reused. Thread copies can outlive their cache,
// so an address could match a later cache by chance.
ConcurrentFormatterCache::ConcurrentFormatterCache() : m_id(nextVersion.fetch_add(1, std::memory_order_relaxed)) {}

ConcurrentFormatterCache &ConcurrentFormatterCache::shared()
{
    // C++ makes the first initialisation of a local static thread-safe, so threads may race to the
    // first call.
    static ConcurrentFormatterCache cache;
    return cache;
}

// An absent zone gives a Keyed with an empty build function, which callers must test before use.
// The locale takes part in the key, while the formatter itself is made with en_US_POSIX.
ConcurrentFormatterCache::Keyed ConcurrentFormatterCache::isoKey(const DateFormatType &kind, const TimeZoneType &timeZone,
                                                                 const icu::Locale &locale, const DateContext &context) const
{
    const QString pattern = isoPattern(kind);
    // The zone is resolved on each request, so the key follows what the context gives at that
    // moment.
    std::shared_ptr<icu::TimeZone> zone = timeZone.timeZone(context);
    if (!zone)
        return {};
    return {joinKey({pattern, zoneKey(*zone), localeKey(locale)}), [pattern, zone]() -> std::unique_ptr<icu::DateFormat> {
                auto formatter = calendarmath::patternFormatter(pattern, icu::Locale("en_US_POSIX"));
                if (!formatter)
                    return nullptr;
                // setTimeZone copies the zone, so the shared pointer keeps its ownership;
                // adoptTimeZone would take it over.
                formatter->setTimeZone(*zone);
                // Strict parsing refuses 2024-02-30, where a lenient formatter would roll it over
                // to March 1.
                formatter->setLenient(false);
                return formatter;
            }};
}

ConcurrentFormatterCache::Keyed ConcurrentFormatterCache::patternKey(const QString &pattern, const icu::TimeZone &timeZone,
                                                                     const icu::Locale &locale, bool isLenient) const
{
    // The build function must own its zone rather than hold the caller's reference. std::function
    // needs a copyable capture, hence shared_ptr and not unique_ptr.
    std::shared_ptr<icu::TimeZone> zone(timeZone.clone());
    // The leading word keeps pattern keys and style keys apart, since both kinds live in
    // m_formatters.
    return {joinKey({QStringLiteral("pattern"), pattern, zoneKey(timeZone), localeKey(locale),
                     isLenient ? QStringLiteral("lenient") : QStringLiteral("strict")}),
            [pattern, zone, locale, isLenient]() -> std::unique_ptr<icu::DateFormat> {
                auto formatter = calendarmath::patternFormatter(pattern, locale);
                if (!formatter)
                    return nullptr;
                formatter->setTimeZone(*zone);
                formatter->setLenient(isLenient);
                return formatter;
            }};
}

ConcurrentFormatterCache::Keyed ConcurrentFormatterCache::styleKey(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle,
                                                                   bool doesRelativeDateFormatting,
                                                                   const icu::TimeZone &timeZone, const icu::Locale &locale,
                                                                   bool isLenient) const
{
    std::shared_ptr<icu::TimeZone> zone(timeZone.clone());
    return {joinKey({QStringLiteral("style"), QString::number(int(dateStyle)), QString::number(int(timeStyle)),
                     doesRelativeDateFormatting ? QStringLiteral("relative") : QStringLiteral("absolute"),
                     zoneKey(timeZone), localeKey(locale), isLenient ? QStringLiteral("lenient") : QStringLiteral("strict")}),
            [=]() -> std::unique_ptr<icu::DateFormat> {
                std::unique_ptr<icu::DateFormat> formatter;
                if (dateStyle == DateFormatterStyle::none && timeStyle == DateFormatterStyle::none) {
                    // Neither part: the platform writes an empty text.
                    formatter = calendarmath::patternFormatter(QString(), locale);
                } else {
                    // ICU marks relative styles with a flag bit: kMedium (2) joined with kRelative
                    // (128) gives 130, which is kMediumRelative.
                    int date = calendarmath::icuStyle(dateStyle);
                    // ICU has relative forms for the date part only.
                    if (doesRelativeDateFormatting && dateStyle != DateFormatterStyle::none)
                        date |= icu::DateFormat::kRelative;
                    formatter.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::EStyle(date),
                                                                            calendarmath::icuStyle(timeStyle), locale));
                }
                // ICU's factory returns null on failure, and this must be caught before the
                // setters below.
                if (!formatter)
                    return nullptr;
                formatter->setTimeZone(*zone);
                formatter->setLenient(isLenient);
                return formatter;
            }};
}

std::function<std::unique_ptr<icu::NumberFormat>()> ConcurrentFormatterCache::ordinalBuild(const icu::Locale &locale) const
{
    return [locale]() -> std::unique_ptr<icu::NumberFormat> {
        // ICU functions do nothing when handed a failing status, so it has to start as
        // U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_ORDINAL, locale, status);
        // The constructor reports failure through status and still leaves an object, which is
        // dropped here.
        return U_SUCCESS(status) ? std::move(formatter) : nullptr;
    };
}

std::unique_ptr<icu::DateFormat> ConcurrentFormatterCache::cachedISOFormatter(const DateFormatType &kind,
                                                                              const TimeZoneType &timeZone,
                                                                              const icu::Locale &locale,
                                                                              const DateContext &context)
{
    const Keyed keyed = isoKey(kind, timeZone, locale, context);
    // Without a zone there is no build function, and the store is not touched.
    return keyed.build ? getOrBuild(m_isoFormatters, keyed.key, keyed.build) : nullptr;
}

std::unique_ptr<icu::DateFormat> ConcurrentFormatterCache::cachedFormatter(const QString &pattern,
                                                                           const icu::TimeZone &timeZone,
                                                                           const icu::Locale &locale, bool isLenient)
{
    const Keyed keyed = patternKey(pattern, timeZone, locale, isLenient);
    return getOrBuild(m_formatters, keyed.key, keyed.build);
}

std::unique_ptr<icu::DateFormat> ConcurrentFormatterCache::cachedFormatter(DateFormatterStyle dateStyle,
                                                                           DateFormatterStyle timeStyle,
                                                                           bool doesRelativeDateFormatting,
                                                                           const icu::TimeZone &timeZone,
                                                                           const icu::Locale &locale, bool isLenient)
{
    const Keyed keyed = styleKey(dateStyle, timeStyle, doesRelativeDateFormatting, timeZone, locale, isLenient);
    return getOrBuild(m_formatters, keyed.key, keyed.build);
}

std::unique_ptr<icu::NumberFormat> ConcurrentFormatterCache::cachedNumberFormatter()
{
    // The fixed key means the default locale at the first build stays in force; changing ICU's
    // default later does not alter this entry. It cannot equal an ordinal key, which contains the
    // separator.
    return getOrBuild(m_numberFormatters, QStringLiteral("shared"), []() -> std::unique_ptr<icu::NumberFormat> {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> formatter(icu::NumberFormat::createInstance(status));
        return U_SUCCESS(status) ? std::move(formatter) : nullptr;
    });
}

std::unique_ptr<icu::NumberFormat> ConcurrentFormatterCache::cachedOrdinalFormatter(const icu::Locale &locale)
{
    return getOrBuild(m_numberFormatters, joinKey({QStringLiteral("ordinal"), localeKey(locale)}), ordinalBuild(locale));
}

icu::DateFormat *ConcurrentFormatterCache::borrowISOFormatter(const DateFormatType &kind, const TimeZoneType &timeZone,
                                                              const icu::Locale &locale, const DateContext &context)
{
    const Keyed keyed = isoKey(kind, timeZone, locale, context);
    // Key and store are those of cachedISOFormatter, so a prototype built by either function
    // serves both.
    return keyed.build ? borrow(m_isoFormatters, keyed.key, keyed.build) : nullptr;
}

icu::DateFormat *ConcurrentFormatterCache::borrowFormatter(const QString &pattern, const icu::TimeZone &timeZone,
                                                           const icu::Locale &locale, bool isLenient)
{
    const Keyed keyed = patternKey(pattern, timeZone, locale, isLenient);
    return borrow(m_formatters, keyed.key, keyed.build);
}

icu::DateFormat *ConcurrentFormatterCache::borrowFormatter(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle,
                                                           bool doesRelativeDateFormatting, const icu::TimeZone &timeZone,
                                                           const icu::Locale &locale, bool isLenient)
{
    const Keyed keyed = styleKey(dateStyle, timeStyle, doesRelativeDateFormatting, timeZone, locale, isLenient);
    return borrow(m_formatters, keyed.key, keyed.build);
}

icu::NumberFormat *ConcurrentFormatterCache::borrowOrdinalFormatter(const icu::Locale &locale)
{
    // Key and build function must stay the same as in cachedOrdinalFormatter, or the two would
    // keep separate prototypes or disagree about one.
    return borrow(m_numberFormatters, joinKey({QStringLiteral("ordinal"), localeKey(locale)}), ordinalBuild(locale));
}

// Looks up and clones without building, so a miss is simply null.
std::unique_ptr<icu::DateFormat> ConcurrentFormatterCache::retrieveISOFormatter(const QString &key) const
{
    return m_isoFormatters.retrieve(key);
}

std::unique_ptr<icu::DateFormat> ConcurrentFormatterCache::retrieveFormatter(const QString &key) const
{
    return m_formatters.retrieve(key);
}

void ConcurrentFormatterCache::registerISOFormatter(std::unique_ptr<icu::DateFormat> formatter, const QString &key)
{
    // A null formatter is ignored and an existing entry stays. A real one gets a new version, so
    // each thread drops its old clone at its next borrow of the key; builtCount does not change.
    if (formatter)
        m_isoFormatters.store(std::move(formatter), key);
}

void ConcurrentFormatterCache::registerFormatter(std::unique_ptr<icu::DateFormat> formatter, const QString &key)
{
    if (formatter)
        m_formatters.store(std::move(formatter), key);
}

int ConcurrentFormatterCache::builtCount() const { return m_built.load(std::memory_order_relaxed); }

} // namespace varnolt::datehelper
