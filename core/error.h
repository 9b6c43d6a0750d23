#pragma once

#include <QString>

#include <expected>
#include <memory>
#include <typeinfo>

namespace varnolt {

/// How an error toast words an error.
enum class ToastWording {
    generic,    ///< the catalogue's "request_fail" text: the error means nothing to the user
    ownMessage, ///< the error's own message
    none,       ///< nothing is shown (a cancellation)
};

/// An error the user can be shown: every error type of the program derives from this and
/// gives its message from the UI text catalogue.
class AppError {
public:
    virtual ~AppError() = default;
    /// The user-facing text.
    virtual QString message() const = 0;
    /// A console line for diagnostics; the message unless a type knows better.
    virtual QString debugDescription() const { return message(); }
    /// What an error toast shows of this error. Only errors whose message helps the user (a
    /// business error, a file that could not be read or saved) show it.
    virtual ToastWording toastWording() const { return ToastWording::generic; }
};

/// Errors travel as shared, immutable values so that any error type fits one result type.
using Error = std::shared_ptr<const AppError>;

template <typename T>
using Result = std::expected<T, Error>;

template <typename E, typename... Args>
Error makeError(Args &&...args)
{
    return std::make_shared<const E>(std::forward<Args>(args)...);
}

/// The error as a given type, or null when it is another type.
template <typename E>
const E *errorAs(const Error &error)
{
    return dynamic_cast<const E *>(error.get());
}

/// An error from outside the program's own types (file system, parser, library), carried with
/// its own description.
class SystemError final : public AppError {
public:
    explicit SystemError(QString description) : m_description(std::move(description)) {}
    QString message() const override { return m_description; }

private:
    QString m_description;
};

} // namespace varnolt
