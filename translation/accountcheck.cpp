/*
 * Tries out typed credentials by running a real engine over a keychain that lives in memory. The
 * items are stored first, then the engine for the chosen service is built over them, and a task
 * has it translate one word. The outcome becomes an optional message that is posted to the main
 * queue.
 */
#include "translation/accountcheck.h"

#include "core/asyncoperation.h"
#include "platform/runtime/queue.h"
#include "translation/baidutranslateengine.h"
#include "translation/googletranslateengine.h"
#include "translation/translateerror.h"

namespace varnolt {

namespace {

/// What the check's engine needs, kept alive until its call ends.
struct Check {
    // The order of the members matters: the keychain is built from the store, and on destruction
    // the engine goes first, since it holds a plain pointer to the keychain.
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    Keychain keys{store};
    std::shared_ptr<TranslationEngine> engine;
};

} // namespace

void checkAccount(const WebServiceAccount &account, std::function<void(std::optional<QString> failure)> done,
                  net::HttpTransport *transport, std::chrono::milliseconds idleTimeout)
{
    auto check = std::make_shared<Check>();
    // Written to the store directly: the engine reads them before any queued write could land.
    for (auto it = account.items.cbegin(); it != account.items.cend(); ++it)
        check->store->write(check->keys.itemName(it.key()), it.value().toUtf8());
    // Copied because the engine asks for the addresses from the task, when the caller's account
    // may be gone.
    const TranslateServiceAddresses addresses = account.addresses;
    if (account.engine == TranslateEngine::google) {
        GoogleTranslateEngine::Dependencies deps;
        // A plain pointer into the check; it stays valid because the task and the engine's
        // callback both hold the check.
        deps.keychain = &check->keys;
        deps.addresses = [addresses] { return addresses; };
        deps.transport = transport;
        deps.idleTimeout = idleTimeout;
        check->engine = std::make_shared<GoogleTranslateEngine>(std::move(deps));
    } else {
        BaiduTranslateEngine::Dependencies deps;
        deps.keychain = &check->keys;
        deps.addresses = [addresses] { return addresses; };
        deps.transport = transport;
        deps.idleTimeout = idleTimeout;
        check->engine = std::make_shared<BaiduTranslateEngine>(std::move(deps));
    }

    TranslateRequest request;
    const auto row = std::make_shared<FileValueSet>(QStringLiteral("hello"));
    request.scope = TranslateScope::valueSet(row, QStringLiteral("de"));
    request.from = QStringLiteral("en");
    request.to = QStringLiteral("de");
    request.contents = {{QString(), QStringLiteral("Hello")}};
    auto report = [done](std::optional<QString> failure) { mainQueue().post([done, failure] { done(failure); }); };
    runTask(
        QoS::userInitiated,
        [check, request, report](const TaskContext &context, TaskCompletion finished) {
            check->engine->translate(request, context, [check, report, finished](Result<TranslateResponse> result) {
                // A failure without an error object is reported as an empty string, which still
                // counts as a failure because the optional holds a value.
                if (!result)
                    report(result.error() ? result.error()->message() : QString());
                else if (result->translations.size() != 1 || result->translations.first().isEmpty())
                    report(TranslateErrorCode(TranslateErrorCode::Case::translationResponseEmpty).message());
                else
                    report(std::nullopt);
                // The task ends the same way for each outcome, as a failure has already gone out
                // through the report.
                finished({});
            });
        },
        {});
}

} // namespace varnolt
