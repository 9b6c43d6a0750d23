#pragma once

// Shared by the tests of the web translation engines: running one engine call as a task, and
// translating the Shop fixture's German column through the view model.

#include "core/asyncoperation.h"
#include "core/errors.h"
#include "core/storage/keys.h"
#include "translation/translateerror.h"
#include "translation/translationengine.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <memory>
#include <optional>

namespace varnolt::test {

/// One engine call running as a task; the result is waited for on the test's thread.
class EngineRun {
public:
    EngineRun(TranslationEngine &engine, TranslateRequest request)
        : m_outcome(std::make_shared<Outcome>())
    {
        m_handle = runTask(
            QoS::userInitiated,
            [&engine, request, outcome = m_outcome](const TaskContext &context, TaskCompletion done) {
                engine.translate(request, context, [outcome, done](Result<TranslateResponse> result) {
                    {
                        QMutexLocker lock(&outcome->mutex);
                        ++outcome->reports;
                        outcome->result = std::move(result);
                        outcome->changed.wakeAll();
                    }
                    done({});
                });
            },
            {});
    }

    void cancel() const { m_handle.cancel(); }

    /// The result; a failure with code `none` when none came in time.
    Result<TranslateResponse> wait(int timeoutMs = 5000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        QMutexLocker lock(&m_outcome->mutex);
        while (!m_outcome->result) {
            if (!m_outcome->changed.wait(&m_outcome->mutex, deadline))
                return std::unexpected(makeError<TranslateError>(TranslateScope{}, TranslateErrorCode::Case::none, QString(), false, false));
        }
        return *m_outcome->result;
    }
    int reports() const
    {
        QMutexLocker lock(&m_outcome->mutex);
        return m_outcome->reports;
    }

private:
    struct Outcome {
        QMutex mutex;
        QWaitCondition changed;
        std::optional<Result<TranslateResponse>> result;
        int reports = 0;
    };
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
