#pragma once

#include <QString>

#include <memory>

struct UCollator;

namespace varnolt {

/// The order in which Xcode sorts the members of a String Catalog: root-locale collation that
/// ignores letter case and compares digit runs as numbers, with ties broken by case and then
/// by code points so that the order is total. Use one object per thread.
class CatalogKeyOrder {
public:
    CatalogKeyOrder();
    ~CatalogKeyOrder();
    CatalogKeyOrder(const CatalogKeyOrder &) = delete;
    CatalogKeyOrder &operator=(const CatalogKeyOrder &) = delete;

    /// Negative when `a` comes first, zero only for equal texts.
    int compare(const QString &a, const QString &b) const;
    bool lessThan(const QString &a, const QString &b) const { return compare(a, b) < 0; }

private:
    UCollator *m_primary = nullptr;
    UCollator *m_tertiary = nullptr;
};

} // namespace varnolt
