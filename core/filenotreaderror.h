#pragma once

#include "core/error.h"

namespace varnolt {

/// A file that is on disk when it is saved although this session never read its bytes (made by
/// another program after the group was read, or taken over by a language added here): nothing is
/// written over what no one has seen.
class FileNotReadError final : public AppError {
public:
    explicit FileNotReadError(QString path) : m_path(std::move(path)) {}
    QString path() const { return m_path; }
    /// Without the path: the save's message names the file.
    QString message() const override
    {
        return QStringLiteral("not saved, as the file there was never read here; refresh the group to read it");
    }
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    QString m_path;
};

} // namespace varnolt
