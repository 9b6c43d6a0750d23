#pragma once

#include "core/error.h"

#include <QString>

namespace varnolt {

/// The error of the Android project scan. The name keeps its historical spelling.
class XMLFileReadeError final : public AppError {
public:
    enum class Case {
        /// No res folder, no "values" entry in one, or no string resource in its language folders.
        langFolderEmpty,
    };

    explicit XMLFileReadeError(Case kind) : m_case(kind) {}

    Case kind() const { return m_case; }
    /// The catalogue key of the case's message.
    static QString textKey(Case kind);
    QString message() const override;
    // A folder without string resources is the user's to fix: the generic network text would mislead.
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

    bool operator==(const XMLFileReadeError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

size_t qHash(const XMLFileReadeError &error, size_t seed = 0) noexcept;

} // namespace varnolt
