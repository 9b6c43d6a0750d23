#pragma once

// Shared by the tests of the web translation engines: running one engine call as a task, and
// translating the Shop fixture's German column through the view model.

#include "core/asyncoperation.h"
#include "core/errors.h"
#include "core/storage/keys.h"
#include "support/handover.h"
#include "translation/translateerror.h"
#include "translation/translationengine.h"


#include <memory>
#include <optional>

namespace varnolt::test {

/// One engine call running as a task; the result is waited for on the test's thread.
class EngineRun {
public:
    /// `engine` is held by the run and by its task: a test may drop its own reference at once.
    EngineRun(std::shared_ptr<TranslationEngine> engine, TranslateRequest request)
        : m_engine(std::move(engine)), m_outcome(std::make_shared<Outcome>())
    {
        m_handle = runTask(
            QoS::userInitiated,
            [engine = m_engine, request, outcome = m_outcome](const TaskContext &context, TaskCompletion done) {
                engine->translate(request, context, [outcome, done](Result<TranslateResponse> result) {
                    outcome->put(std::move(result));
                    done({});
                });
            },
            {});
    }

    void cancel() const { m_handle.cancel(); }

    /// The result; a failure with code `none` when none came in time.
    Result<TranslateResponse> wait(int timeoutMs = 5000) const
    {
        if (std::optional<Result<TranslateResponse>> result = m_outcome->wait(timeoutMs))
            return *result;
        return std::unexpected(makeError<TranslateError>(TranslateScope{}, TranslateErrorCode::Case::none, QString(), false, false));
    }
    int reports() const { return m_outcome->puts(); }

private:
    using Outcome = Handover<Result<TranslateResponse>>;
    std::shared_ptr<TranslationEngine> m_engine;
    std::shared_ptr<Outcome> m_outcome;
    TaskHandle m_handle;
};

/// The BookError case of a failed result, or none.
inline std::optional<BookError::Case> bookErrorCase(const Result<TranslateResponse> &result)
{
    if (result)
        return std::nullopt;
    const auto *book = errorAs<BookError>(result.error());
    return book ? std::optional(book->kind()) : std::nullopt;
}

/// The TranslateError code of a failed result, or none.
inline std::optional<TranslateErrorCode> translateErrorCode(const Result<TranslateResponse> &result)
{
    if (result)
        return std::nullopt;
    const auto *translate = errorAs<TranslateError>(result.error());
    return translate ? std::optional(translate->error) : std::nullopt;
}

/// Writes a keychain item and waits until the write is done.
void storeNow(Keychain &keychain, const std::optional<QString> &value, Keys key);

/// A request from `from` to `to` of the given texts, a column scope over rows named after them.
TranslateRequest textRequest(const QString &from, const QString &to, const QStringList &texts);

/// Translates the untranslated German column of a copy of the Shop fixture through the view
/// model with `engine`, and gives the bytes its German strings file gained (nothing when the
/// batch failed or the file did not change as a whole append).
std::optional<QByteArray> translateShopGermanColumn(const std::shared_ptr<TranslationEngine> &engine,
                                                    const std::shared_ptr<TranslateSettings> &settings);

} // namespace varnolt::test
