#include "core/date/datecontext.h"

#include <QDateTime>
#include <QLocale>

namespace varnolt {

double DateContext::currentTime() const
{
    if (now)
        return *now;
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - dateconv::referenceSince1970;
}

icu::Locale DateContext::currentLocale() const
{
    if (locale.isEmpty())
        return icu::Locale::getDefault();
    return icu::Locale::createCanonical(locale.toUtf8().constData());
}

std::unique_ptr<icu::TimeZone> DateContext::defaultTimeZone() const
{
    if (timeZone.isEmpty())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(dateconv::toIcu(timeZone)));
}

std::unique_ptr<icu::TimeZone> DateContext::localTimeZone() const
{
    if (timeZone.isEmpty())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    return defaultTimeZone();
}

std::unique_ptr<icu::Calendar> DateContext::currentCalendar() const
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(defaultTimeZone().release(), currentLocale(), status));
    if (U_FAILURE(status) || !calendar) {
        status = U_ZERO_ERROR;
        calendar.reset(icu::Calendar::createInstance(icu::Locale::getRoot(), status));
    }
    // Wall times that a zone change repeats resolve to their first occurrence, and those it skips
    // to the first valid moment after, so a day's start is always its first moment.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setLenient(true);
    return calendar;
}

std::shared_ptr<const TextTable> DateContext::textTable() const
{
    if (texts)
        return *texts;
    // The same table the catalogue reads for the user's interface language, loaded once.
    static const std::shared_ptr<const TextTable> userTable =
        UIText::tableForLanguages(QLocale::system().uiLanguages());
    return userTable;
}

} // namespace varnolt
