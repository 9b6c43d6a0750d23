#pragma once

#include "core/error.h"
#include "translation/translatetypes.h"

#include <QString>

namespace varnolt {

/// What went wrong with a translation. Every case but `fail` has its message in the UI text
/// catalogue; `fail` carries its own.
class TranslateErrorCode {
public:
    enum class Case {
        none,
        invaldSourceLang,
        invaldSourceLangValue,
        notExistSourceLangFile,
        invalidLanguageId,
        unsupportedLanguage,
        exist,
        translating,
        hasTranslated,
        translateErr,
        pleaseChooseSourceLang,
        sourceLangSectionNotFound,
        noTranslateEngine,
        newLineExists,
        translationsNotEqualOrigin,
        translationResponseEmpty,
        translateTargetIsSource,
        translateAllTargetHasTranslated,
        translateValueExist,
        translateTargetLanguageIsEmpty,
        cancel,
        timeout,
        networkUnreachable,
        mustGPT4,
        openAiKeyIsEmpty,
        subTitleShouldNotEmpty,
        newContentShouldNotEmpty,
        promotionalTextShouldNotEmpty,
        keywordsShouldNotEmpty,
        descShouldNotEmpty,
        pleaseInputAtLeastOneContent,
        noTranslationRequired,
        fail,
    };
    /// How the views present a code: a warning, or an error.
    enum class Class { warning, error };

    TranslateErrorCode(Case kind = Case::none) : m_case(kind) {}
    static TranslateErrorCode fail(QString message)
    {
        TranslateErrorCode code(Case::fail);
        code.m_failMessage = std::move(message);
        return code;
    }

    Case kind() const { return m_case; }
    /// The user-facing text: the catalogue entry, empty for `none`, its own for `fail`.
    QString message() const;
    Class errorClass() const;
    bool isWarning() const { return errorClass() == Class::warning; }
    /// The case name as the code spells it ("invaldSourceLang", "fail").
    QString name() const;

    friend bool operator==(const TranslateErrorCode &a, const TranslateErrorCode &b)
    {
        return a.m_case == b.m_case && (a.m_case != Case::fail || a.m_failMessage == b.m_failMessage);
    }

private:
    Case m_case;
    QString m_failMessage;
};
size_t qHash(const TranslateErrorCode &code, size_t seed = 0) noexcept;

/// A failed translation: the code, the scope and target it concerns, and where the user sees it.
/// Also an AppError, so that an engine can fail with it and the manager pass it on unchanged.
class TranslateError final : public AppError {
public:
    TranslateError(TranslateScope scope, TranslateErrorCode error, QString to, bool shouldToast, bool shouldTips,
                   Error rawError = {})
        : scope(std::move(scope)), error(std::move(error)), to(std::move(to)), shouldToast(shouldToast),
          shouldTips(shouldTips), rawError(std::move(rawError))
    {
    }

    TranslateScope scope;
    TranslateErrorCode error;
    /// The target language code, or empty when the failure concerns no single language.
    QString to;
    /// The editor table shows it as a toast.
    bool shouldToast;
    /// The translate bar lists it.
    bool shouldTips;
    /// What the code was mapped from, when there was something.
    Error rawError;

    QString message() const override { return error.message(); }
    QString debugDescription() const override;
    /// A toast says the code's message; a code without one (`none`) shows nothing.
    ToastWording toastWording() const override
    {
        return error.message().isEmpty() ? ToastWording::none : ToastWording::ownMessage;
    }
};

} // namespace varnolt
