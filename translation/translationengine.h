#pragma once

#include "core/asyncoperation.h"
#include "core/error.h"
#include "translation/translateerror.h"
#include "translation/translatelanguages.h"
#include "translation/translatesettings.h"
#include "translation/translatetypes.h"

#include <functional>
#include <memory>
#include <optional>

namespace varnolt {

/// How an engine call ends: the response, or why not (a TranslateError passes to the views
/// unchanged; any other error is mapped by the manager). Called once, from any thread.
using TranslationDone = std::function<void(Result<TranslateResponse>)>;

/// One translation service. The manager asks it whether it can run, which languages it cannot
/// serve and how large a batch may be, then hands it one batch at a time off the main thread.
class TranslationEngine {
public:
    virtual ~TranslationEngine() = default;

    virtual TranslateEngine kind() const = 0;
    /// What keeps the engine from running, or none: by default what the engine's kind needs
    /// (a non-empty chat key; the cloud or Baidu credentials).
    virtual std::optional<TranslateErrorCode> readiness(const TranslateSettings &settings) const;
    /// Requests from or to these languages are refused before anything is sent.
    virtual QList<Language> unsupportedLanguages() const { return varnolt::unsupportedLanguages(kind()); }
    /// Characters of source text per batch: 3500, or the chat model's limit.
    virtual int batchLimit(const TranslateSettings &settings) const;
    /// Translates one batch; `context` says when it is stopped. Never called on the main thread.
    virtual void translate(const TranslateRequest &request, const TaskContext &context, TranslationDone done) = 0;
    /// The account settings changed ("NotificationAccountSettingChanges"): later batches use them.
    virtual void accountSettingsChanged() {}
};

/// The engine of a kind, or null when none is installed.
using TranslationEngineFactory = std::function<std::shared_ptr<TranslationEngine>(TranslateEngine)>;

/// The readiness rule of each kind, for engines that keep the default.
std::optional<TranslateErrorCode> credentialReadiness(TranslateEngine kind, const TranslateSettings &settings);

} // namespace varnolt
