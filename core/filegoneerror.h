#pragma once

#include "core/error.h"

namespace varnolt {

/// A file that was there when it was read and is gone when it is saved: deleted by someone else.
/// Its save stops; it is never made again without the user choosing so.
class FileGoneError final : public AppError {
public:
    explicit FileGoneError(QString path) : m_path(std::move(path)) {}
    QString path() const { return m_path; }
    QString message() const override { return m_path + QStringLiteral(": the file was deleted by another program"); }
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    QString m_path;
};

} // namespace varnolt
