#pragma once

#include "core/asyncoperation.h"
#include "editor/editorservices.h"
#include "platform/runtime/cancellable.h"
#include "platform/runtime/published.h"
#include "translation/translateresult.h"
#include "translation/translationengine.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace varnolt {

class LocalizeViewModel;
class NotificationCenter;
class TranslateEditSink;

/// Runs the editor's machine translation: splits requests into batches, runs them at most five at
/// a time on its operation queue, and reports each batch exactly once on the main queue. Its
/// progress counters count batches and change on the main thread only.
class TranslateManager final : public TranslateManaging {
public:
    /// Gets one result per batch, on the main thread.
    using Completion = std::function<void(const TranslateResult &result)>;

    struct Dependencies {
        /// None: the user's settings and keychain.
        std::shared_ptr<TranslateSettings> settings;
        /// Makes the engine of a kind; none (or a null engine): no engine installed.
        TranslationEngineFactory engines;
        /// None: the default centre.
        NotificationCenter *notificationCenter = nullptr;
        /// Opens the settings window at a pane ("account"); none: nothing opens.
        std::function<void(const QString &pane)> openSettingsPane;
        /// Quiet time after the queue empties before the counters go back to zero.
        int resetDelayMs = 500;
    };

    static constexpr int kMaxConcurrentBatches = 5;
    static const QString &accountSettingChangesNotification(); ///< "NotificationAccountSettingChanges"

    TranslateManager();
    explicit TranslateManager(Dependencies dependencies);
    ~TranslateManager() override;
    TranslateManager(const TranslateManager &) = delete;
    TranslateManager &operator=(const TranslateManager &) = delete;

    /// True from the moment a batch is queued until the counters are reset.
    Published<bool> &isTranslating() override { return m_isTranslating; }
    /// Batches queued since the last reset.
    Published<int> translateTotal{0};
    /// Batches of those that have left the queue.
    Published<int> translateFinished{0};

    /// Stopping all translation is `cancelAllOperations()` on it: every batch still queued or
    /// running then reports `cancel`.
    OperationQueue &operationQueue() { return m_queue; }

    TranslateSettings &settings() const { return *m_deps.settings; }
    /// The engine of `kind`, made once; null when none is installed.
    std::shared_ptr<TranslationEngine> engine(TranslateEngine kind);
    /// The engine the setting "translateEngine" names (any other name: the chat model).
    TranslateEngine selectedEngine() const;
    /// Opens the settings window at `pane` when the program installed a way to.
    void openSettingsPane(const QString &pane) const;

    /// The edit sink results are written through; the view model's own edits while none is
    /// installed or the installed one is gone.
    void installEditSink(std::weak_ptr<TranslateEditSink> sink);
    std::shared_ptr<TranslateEditSink> editSink() const;

    /// Checks the requests of one translate action against the engine's languages (refusals are
    /// posted at once on the view model's bus), cleans their sources and queues the rest. Main
    /// thread; results reach `postTranslateResult` while the view model exists.
    void submit(const QList<TranslateRequest> &requests, LocalizeViewModel &viewModel);
    /// Splits every request, then queues one operation per batch. Main thread.
    void translate(const std::shared_ptr<TranslationEngine> &engine, const QList<TranslateRequest> &requests,
                   Completion completion);

    /// The batches of a request: itself for a key or cell, or when it fits `limit`; otherwise
    /// new requests with their own ids, indexes and scopes narrowed to their rows.
    static QList<TranslateRequest> split(const TranslateRequest &request, int limit);
    /// The failure a batch reports for an error: a TranslateError unchanged, a cancellation,
    /// time-out or lost connection as its code, anything else as `fail` with its message.
    static TranslateError translateError(const Error &error, const TranslateRequest &request);
    /// The response as delivered: the batch's id, scope and target, index 0, and each answer
    /// escaped back as its source when the group keeps its values escaped; an answer that does
    /// not keep its source's markup or placeholders is a failure of its row instead.
    static TranslateResponse postProcess(const TranslateResponse &response, const TranslateRequest &request);

private:
    void refreshCounters();

    Dependencies m_deps;
    Published<bool> m_isTranslating{false};
    OperationQueue m_queue{kMaxConcurrentBatches, QoS::userInitiated};
    Cancellable m_countObservation;
    Cancellable m_accountObservation;
    QHash<int, std::shared_ptr<TranslationEngine>> m_engines;
    std::weak_ptr<TranslateEditSink> m_editSink;
    quint64 m_resetGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnolt
