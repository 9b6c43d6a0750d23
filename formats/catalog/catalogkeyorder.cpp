/*
 * Orders catalog keys with two ICU root-locale collators that differ only in strength: the first
 * pass ignores case, the second breaks its ties by case, and QString's own comparison settles what
 * is left. Both collators are opened in the constructor and closed in the destructor, and one that
 * failed to open makes its pass count as a tie.
 */
#include "formats/catalog/catalogkeyorder.h"

#include <unicode/ucol.h>

namespace varnolt {

namespace {

UCollator *openCollator(UCollationStrength strength)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open("", &status);
    if (U_FAILURE(status))
        return nullptr;
    // Digit runs compare by value, so "item2" comes before "item10".
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setStrength(collator, strength);
    return collator;
}

int compareWith(const UCollator *collator, const QString &a, const QString &b)
{
    if (!collator)
        return 0;
    const UCollationResult result = ucol_strcoll(
        collator, reinterpret_cast<const UChar *>(a.utf16()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const UChar *>(b.utf16()), static_cast<int32_t>(b.size()));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

} // namespace

// Secondary strength still tells accents apart, so the first pass leaves case to the second.
CatalogKeyOrder::CatalogKeyOrder()
    : m_primary(openCollator(UCOL_SECONDARY)), m_tertiary(openCollator(UCOL_TERTIARY))
{
}

CatalogKeyOrder::~CatalogKeyOrder()
{
    if (m_primary)
        ucol_close(m_primary);
    if (m_tertiary)
        ucol_close(m_tertiary);
}

int CatalogKeyOrder::compare(const QString &a, const QString &b) const
{
    if (const int result = compareWith(m_primary, a, b))
        return result;
    if (const int result = compareWith(m_tertiary, a, b))
        return result;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

} // namespace varnolt
