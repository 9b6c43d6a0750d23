#pragma once

#include "core/error.h"

#include <QString>

namespace varnolt {

/// The error of language edits (every project kind) and of the editor's edit checks. No case
/// carries a cause: the thrower prints it. Cases are kept in this order; their names keep
/// their historical spellings.
class XcodeFileWriteError final : public AppError {
public:
    enum class Case {
        noGroupName,
        notFileAbsolutePath,
        atLeastOneLanguage,
        readXcodeProj,
        fileReferenceNotFound,
        writeXcodeProj,
        readXcStrings,
        writeXcStrigns,
        workspaceShouldNotBeEmpty,
        noProj,
        noProjPath,
        xmlFileDeleteFail,
        jsonFileDeleteFail,
        deleteLanguageFail,
        deviceNameWrong,
        pluralNameWrong,
        keyIsEmpty,
        modifyKeyNotSupport,
    };
    static constexpr int caseCount = static_cast<int>(Case::modifyKeyNotSupport) + 1;

    explicit XcodeFileWriteError(Case kind) : m_case(kind) {}

    Case kind() const { return m_case; }
    /// The catalogue key of the case's message.
    static QString textKey(Case kind);
    /// The case's text from the UI text catalogue.
    QString message() const override;

    bool operator==(const XcodeFileWriteError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

size_t qHash(const XcodeFileWriteError &error, size_t seed = 0) noexcept;

} // namespace varnolt
