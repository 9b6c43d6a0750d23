/*
 * Turns translation error codes into message, severity and name through one table indexed by the
 * enum value, and supplies their hash and the debug text of a failed translation. The three
 * accessors share info(), so a case's row decides its severity and name. Only `fail` has a message
 * that travels in the code object instead of coming through the table.
 */
#include "translation/translateerror.h"

#include "text/uitext.h"

#include <QHash>

namespace varnolt {

namespace {

struct CodeInfo {
    const char16_t *name;
    const char16_t *key; ///< catalogue key; null: no catalogue text
    TranslateErrorCode::Class kind;
};

constexpr auto W = TranslateErrorCode::Class::warning;
constexpr auto E = TranslateErrorCode::Class::error;

// In declaration order of TranslateErrorCode::Case.
constexpr CodeInfo kCodes[] = {
    {u"none", nullptr, E},
    {u"invaldSourceLang", u"message_please_select_the_source_language", W},
    {u"invaldSourceLangValue", u"message_the_source_language_has_no_value_available_for_translation", W},
    {u"notExistSourceLangFile", u"localize_source_lang_not_exist_in_project", W},
    {u"invalidLanguageId", u"invalid_language_flag", W},
    {u"unsupportedLanguage", u"message_translation_is_not_supported_for_this_language", W},
    {u"exist", u"translate_already_have_value_do_not_translate", W},
    {u"translating", u"translating", W},
    {u"hasTranslated", u"all_translated", W},
    {u"translateErr", u"translation_failed", E},
    {u"pleaseChooseSourceLang", u"message_select_source_language", W},
    {u"sourceLangSectionNotFound", u"message_source_language_section_not_found", W},
    {u"noTranslateEngine", u"messagetranslate_engin_chhose_first", W},
    {u"newLineExists", u"messagetranslate_new_line_exists", W},
    {u"translationsNotEqualOrigin", u"messagetranslate_not_equal_origin", E},
    {u"translationResponseEmpty", u"messagetranslation_returns_empty", E},
    {u"translateTargetIsSource", u"localize_translate_target_is_source_lang", W},
    {u"translateAllTargetHasTranslated", u"localizeall_target_languages_have_been_translated", W},
    {u"translateValueExist", u"localize_translate_value_exist", W},
    {u"translateTargetLanguageIsEmpty", u"translate_target_languages_is_empty", W},
    {u"cancel", u"request_cancel", W},
    {u"timeout", u"request_timeout", E},
    {u"networkUnreachable", u"request_networkUnreachable", E},
    {u"mustGPT4", u"must_gpt4", W},
    {u"openAiKeyIsEmpty", u"openai_key_is_empty", W},
    {u"subTitleShouldNotEmpty", u"message_subtitle_should_not_be_empty", W},
    {u"newContentShouldNotEmpty", u"message_new_content_should_not_be_empty", W},
    {u"promotionalTextShouldNotEmpty", u"message_promotion_text_should_not_be_empty", W},
    {u"keywordsShouldNotEmpty", u"message_keywords_should_not_be_empty", W},
    {u"descShouldNotEmpty", u"message_description_should_not_be_empty", W},
    {u"pleaseInputAtLeastOneContent", u"message_fill_in_at_least_one_of_the_following_information:", W},
    {u"noTranslationRequired", u"message_no_translation_required", W},
    {u"fail", nullptr, E},
};
// Catches a row missing or left over, but not two rows swapped. It measures up to `fail`, so
// `fail` has to stay the last case.
static_assert(std::size(kCodes) == size_t(TranslateErrorCode::Case::fail) + 1);

// Indexes without a range check, so row order is what ties a case to its texts: invalidLanguageId
// has the value 4 and takes the fifth row.
const CodeInfo &info(TranslateErrorCode::Case kind)
{
    return kCodes[static_cast<int>(kind)];
}

} // namespace

QString TranslateErrorCode::message() const
{
    // The row of `fail` has a null key, so without this return its own text would come out empty.
    if (m_case == Case::fail)
        return m_failMessage;
    const CodeInfo &code = info(m_case);
    return code.key ? UIText::text(code.key) : QString();
}

TranslateErrorCode::Class TranslateErrorCode::errorClass() const
{
    return info(m_case).kind;
}

QString TranslateErrorCode::name() const
{
    return QString::fromUtf16(info(m_case).name);
}

size_t qHash(const TranslateErrorCode &code, size_t seed) noexcept
{
    // Mirrors operator==, which compares messages for `fail` alone: equal codes must give equal
    // hashes. Other cases hash an empty string, so no catalogue text enters the hash.
    return qHashMulti(seed, static_cast<int>(code.kind()),
                      code.kind() == TranslateErrorCode::Case::fail ? code.message() : QString());
}

QString TranslateError::debugDescription() const
{
    // A timeout for "de" reads "timeout de", with the description of the raw error in parentheses
    // when there is one. That description may itself be a nested TranslateError.
    QString text = error.name() + u' ' + to;
    if (rawError)
        text += QStringLiteral(" (") + rawError->debugDescription() + u')';
    return text;
}

} // namespace varnolt
