#pragma once

#include "translation/googletoken.h"
#include "translation/translationengine.h"

#include <chrono>
#include <functional>
#include <memory>

namespace varnolt {

/// The cloud translation service (v3 "translateText"): a batch goes as one JSON request with the
/// service account's bearer token, which the engine's one interceptor obtains and renews for
/// all its batches.
class GoogleTranslateEngine final : public TranslationEngine {
public:
    using Dependencies = GoogleRequestInterceptor::Dependencies;

    explicit GoogleTranslateEngine(Dependencies dependencies = {});

    TranslateEngine kind() const override { return TranslateEngine::google; }
    /// The account in the keychain, and a project to bill.
    std::optional<TranslateErrorCode> readiness(const TranslateSettings &settings) const override;
    void translate(const TranslateRequest &request, const TaskContext &context, TranslationDone done) override;

    const std::shared_ptr<GoogleRequestInterceptor> &interceptor() const { return m_interceptor; }

private:
    Dependencies m_deps;
    std::shared_ptr<GoogleRequestInterceptor> m_interceptor;
};

} // namespace varnolt
