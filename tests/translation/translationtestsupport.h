#pragma once

// Shared by the translation tests: a scripted engine and a subscriber that records results.

#include "core/errors.h"
#include "support/handover.h"
#include "translation/translateresult.h"
#include "translation/translationengine.h"

#include <QList>
#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>

namespace varnolt::test {

/// An engine whose answers a test scripts. Calls run on the manager's worker threads; it
/// counts how many run at once.
class ScriptedEngine final : public TranslationEngine {
public:
    using Script = std::function<void(const TranslateRequest &request, const TaskContext &context, TranslationDone done)>;

    explicit ScriptedEngine(TranslateEngine kind = TranslateEngine::chatGPT, Script script = echo())
        : m_kind(kind), m_script(std::move(script))
    {
    }

    TranslateEngine kind() const override { return m_kind; }
    void translate(const TranslateRequest &request, const TaskContext &context, TranslationDone done) override
    {
        const int now = ++m_running;
        int seen = m_maxRunning.load();
        while (now > seen && !m_maxRunning.compare_exchange_weak(seen, now)) {
        }
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(request);
        }
        m_script(request, context, [this, done](Result<TranslateResponse> result) {
            --m_running;
            done(std::move(result));
        });
    }

    void setScript(Script script) { m_script = std::move(script); }
    int maxRunning() const { return m_maxRunning.load(); }
    int running() const { return m_running.load(); }
    QList<TranslateRequest> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return ownCopy(m_requests);
    }

    /// The answer a script gives: `translate` applied to every content.
    static TranslateResponse answer(const TranslateRequest &request, const std::function<QString(const QString &)> &translate)
    {
        TranslateResponse response;
        response.id = request.id;
        response.scope = request.scope;
        response.to = request.to;
        response.index = request.index;
        for (const TranslateContent &content : request.contents)
            response.translations.append(translate(content.content));
        return response;
    }
    /// "[de] " + the source text.
    static Script echo()
    {
        return [](const TranslateRequest &request, const TaskContext &, TranslationDone done) {
            done(answer(request, [&](const QString &text) { return u'[' + request.to + QStringLiteral("] ") + text; }));
        };
    }
    /// Fixed translations, whatever was asked.
    static Script fixed(QStringList translations)
    {
        return [translations](const TranslateRequest &request, const TaskContext &, TranslationDone done) {
            TranslateResponse response = answer(request, [](const QString &) { return QString(); });
            response.translations = translations;
            done(response);
        };
    }
    /// Runs until stopped, then fails with a task cancellation.
    static Script untilCancelled()
    {
        return [](const TranslateRequest &, const TaskContext &context, TranslationDone done) {
            // The handler keeps itself alive through the context's state until it runs.
            auto token = std::make_shared<Cancellable>();
            *token = context.onCancel([done, token] { done(std::unexpected(makeError<TaskCancelledError>())); });
        };
    }

private:
    TranslateEngine m_kind;
    Script m_script;
    std::atomic<int> m_running{0};
    std::atomic<int> m_maxRunning{0};
    mutable QMutex m_mutex;
    QList<TranslateRequest> m_requests;
};

/// Records every result posted to it, in order (main thread).
class RecordingSubscriber final : public TranslateResultSubscriber {
public:
    explicit RecordingSubscriber(std::shared_ptr<EventBus> bus) : m_bus(std::move(bus)) {}
    std::shared_ptr<EventBus> eventBus() const override { return m_bus; }
    void translateResult(const TranslateResult &result) override { results.append(result); }

    QList<TranslateResult> results;

    QList<TranslateError> failures() const
    {
        QList<TranslateError> out;
        for (const TranslateResult &result : results) {
            if (!result)
                out.append(result.error());
        }
        return out;
    }
    QList<TranslateResponse> successes() const
    {
        QList<TranslateResponse> out;
        for (const TranslateResult &result : results) {
            if (result)
                out.append(*result);
        }
        return out;
    }

private:
    std::shared_ptr<EventBus> m_bus;
};

} // namespace varnolt::test
