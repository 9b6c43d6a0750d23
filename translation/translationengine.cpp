/*
 * Answers from the settings whether a translation service can run and how much source text one of
 * its batches may hold. An engine that overrides nothing gets both answers by its kind(); the key
 * and credential rules sit in a free function, so readiness() only passes the kind on.
 */
#include "translation/translationengine.h"

#include "text/uitext.h"

namespace varnolt {

std::optional<TranslateErrorCode> credentialReadiness(TranslateEngine kind, const TranslateSettings &settings)
{
    switch (kind) {
    case TranslateEngine::chatGPT: {
        // A stored but empty key would only fail at the service.
        const std::optional<QString> key = settings.chatAPIKey();
        if (!key || key->isEmpty())
            return TranslateErrorCode(TranslateErrorCode::Case::openAiKeyIsEmpty);
        return std::nullopt;
    }
    case TranslateEngine::google:
        if (!settings.hasCloudCredentials())
            return TranslateErrorCode::fail(UIText::text(u"translate_config_api_key"));
        return std::nullopt;
    case TranslateEngine::baidu:
        if (!settings.hasBaiduCredentials())
            return TranslateErrorCode::fail(UIText::text(u"translate_config_api_key"));
        return std::nullopt;
    }
    // A kind without a case above has no rule and counts as ready.
    return std::nullopt;
}

std::optional<TranslateErrorCode> TranslationEngine::readiness(const TranslateSettings &settings) const
{
    return credentialReadiness(kind(), settings);
}

int TranslationEngine::batchLimit(const TranslateSettings &settings) const
{
    if (kind() != TranslateEngine::chatGPT)
        return kWebServiceBatchLimit;
    return OpenAIModel::batchLimit(settings.translateModel());
}

} // namespace varnolt
