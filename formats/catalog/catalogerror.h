#pragma once

#include "core/error.h"

#include <QString>

namespace varnolt {

/// A String Catalog that could not be read, decoded or written. The message is the user's
/// text; the path and the cause go to the console line.
class CatalogError final : public AppError {
public:
    enum class Case {
        read,  ///< the file is missing, unreadable or not a String Catalog
        write, ///< the new text failed its check or could not be written
        shape, ///< a value would stand beside another shape of its entry; the detail says so to the user
    };

    CatalogError(Case errorCase, QString path, QString detail)
        : m_case(errorCase), m_path(std::move(path)), m_detail(std::move(detail))
    {
    }

    Case errorCase() const { return m_case; }
    const QString &path() const { return m_path; }
    const QString &detail() const { return m_detail; }

    QString message() const override;
    QString debugDescription() const override;

private:
    Case m_case;
    QString m_path;
    QString m_detail;
};

} // namespace varnolt
