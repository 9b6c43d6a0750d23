#pragma once

#include "core/error.h"

#include <QString>

namespace varnolt {

/// Why a JSON project or file gives no rows. Compared by case; the detail (a parse position, a
/// path) goes only to the console line.
class JSONFileReadeError final : public AppError {
public:
    enum class Case {
        langFolderEmpty,    ///< no language folder of a resource folder holds an entry
        notValidJSONObject, ///< the file's top level is not an object
    };

    explicit JSONFileReadeError(Case kind, QString detail = {}) : m_case(kind), m_detail(std::move(detail)) {}

    Case kind() const { return m_case; }
    QString message() const override;
    QString debugDescription() const override;
    // A damaged file or folder is the user's to fix: the generic network text would mislead.
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

    bool operator==(const JSONFileReadeError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QString m_detail;
};

size_t qHash(const JSONFileReadeError &error, size_t seed = 0) noexcept;

/// Why a JSON file was not written. The file stays as it was and the edit stays unsaved.
class JSONFileWriteError final : public AppError {
public:
    enum class Case {
        notNumber,    ///< a number member was given text that is no JSON number
        notBoolean,   ///< a Boolean member was given text other than "true" or "false"
        notJSON,      ///< a member held as JSON text was given invalid JSON
        pathBlocked,  ///< the key's place runs through a text, number or list end, or names an object
        unreadable,   ///< the file did not parse when its rows were read, or does not now
        repeatedKey,  ///< an object of the file names a member twice: rows cannot tell them apart
        writeFailed,  ///< the bytes could not be written
    };

    JSONFileWriteError(Case kind, QString key, QString detail = {})
        : m_case(kind), m_key(std::move(key)), m_detail(std::move(detail))
    {
    }

    Case kind() const { return m_case; }
    /// The row key the failure is about (empty for whole-file failures).
    const QString &key() const { return m_key; }
    const QString &detail() const { return m_detail; }
    QString message() const override;
    QString debugDescription() const override;
    // The message names the key the user must fix.
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    Case m_case;
    QString m_key;
    QString m_detail;
};

} // namespace varnolt
