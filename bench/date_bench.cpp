// Formatting 10,000 dates: through the formatter cache as the date operations use it (one build
// per distinct setting, one copy per thread), beside a new ICU formatter for every call and an
// owned copy from the cache for every call.
#include "core/date/datehelper.h"

#include <benchmark/benchmark.h>

#include <unicode/smpdtfmt.h>

using namespace varnolt;
using namespace varnolt::datehelper;

namespace {

constexpr int kDates = 10000;

// Locale and time zone are set here so that the machine's own settings do not choose them.
DateContext fixedContext()
{
    DateContext context;
    context.locale = QStringLiteral("en_US");
    context.timeZone = QStringLiteral("Europe/Berlin");
    return context;
}

void formatThroughCache(benchmark::State &state)
{
    const DateContext context = fixedContext();
    const icu::Locale locale("en_US");
    for (auto _ : state) {
        qsizetype length = 0;
        for (int i = 0; i < kDates; ++i) {
            // Steps of an hour and seven seconds change the hour, minute and second from one date
            // to the next; 10,000 of them span about 417 days. The other two benchmarks use the
            // same dates, so their figures can be compared.
            const Date date(7e8 + 3607.0 * i);
            length += toString(date, DateFormatType::rss, TimeZoneType::utc, locale, context)->size();
        }
        // The summed length depends on every formatted text, so handing it over here keeps the
        // compiler from dropping the work.
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kDates);
}
BENCHMARK(formatThroughCache)->Unit(benchmark::kMillisecond);

void formatWithNewFormatter(benchmark::State &state)
{
    const icu::Locale locale("en_US");
    // The pattern is converted once, outside the timed loop, so each call pays for the formatter,
    // its time zone and the formatting, not for the conversion.
    const auto pattern = dateconv::toIcu(DateFormatType::rss.stringFormat());
    for (auto _ : state) {
        qsizetype length = 0;
        for (int i = 0; i < kDates; ++i) {
            const Date date(7e8 + 3607.0 * i);
            // ICU calls return without doing anything when handed a status that already holds a
            // failure, so each formatter starts with a fresh one.
            UErrorCode status = U_ZERO_ERROR;
            icu::SimpleDateFormat formatter(pattern, locale, status);
            // The formatter takes ownership of the zone and deletes it, so each one needs a zone
            // of its own; a shared one would be freed twice.
            formatter.adoptTimeZone(icu::TimeZone::createTimeZone(u"GMT"));
            icu::UnicodeString text;
            formatter.format(dateconv::toUDate(date.timeIntervalSinceReferenceDate()), text);
            length += text.length();
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kDates);
}
BENCHMARK(formatWithNewFormatter)->Unit(benchmark::kMillisecond);

// The owned copy every `cached...` request returns: a clone per call.
void formatWithCachedCopy(benchmark::State &state)
{
    const icu::Locale locale("en_US");
    // The cache is given the zone by reference, so this one stays owned here and serves all calls.
    // Making it is not timed, unlike in formatWithNewFormatter, which creates a zone per date.
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(u"GMT"));
    const QString pattern = DateFormatType::rss.stringFormat();
    auto &cache = ConcurrentFormatterCache::shared();
    for (auto _ : state) {
        qsizetype length = 0;
        for (int i = 0; i < kDates; ++i) {
            const Date date(7e8 + 3607.0 * i);
            const auto formatter = cache.cachedFormatter(pattern, *zone, locale, true);
            icu::UnicodeString text;
            formatter->format(dateconv::toUDate(date.timeIntervalSinceReferenceDate()), text);
            length += text.length();
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kDates);
}
BENCHMARK(formatWithCachedCopy)->Unit(benchmark::kMillisecond);

} // namespace
