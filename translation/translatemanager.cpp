/*
 * Runs translation requests through the engine chosen in the settings and hands each outcome to a
 * completion on the main queue. submit() rejects what the engine cannot serve and cleans the
 * sources; translate() cuts the rest into batches and queues one operation for each; postProcess()
 * checks and escapes the answers. The progress values follow the length of the queue and drop back
 * to zero some time after it has run empty. Engines are made on first need and kept by kind.
 */
#include "translation/translatemanager.h"

#include "core/errors.h"
#include "editor/localizeviewmodel.h"
#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/queue.h"
#include "translation/translateanswer.h"
#include "translation/translatebyscope.h"
#include "translation/translatedataservice.h"

#include <QPointer>

#include <atomic>

namespace varnolt {

namespace {

// An error of another type is simply no match, so callers can test any error without knowing where
// it came from.
bool isBookError(const Error &error, BookError::Case kind)
{
    const auto *book = errorAs<BookError>(error);
    return book && book->kind() == kind;
}

// Used both for a batch stopped while it ran and for one that never started, so the two look the
// same to the user: listed in the translate bar, no toast.
TranslateError cancelled(const TranslateRequest &request)
{
    return TranslateError(request.scope, TranslateErrorCode::Case::cancel, request.to, false, true,
                          makeError<TaskCancelledError>());
}

bool toastsUnsupported(const TranslateScope &scope)
{
    return scope.kind() == TranslateScope::Case::valueSet || scope.kind() == TranslateScope::Case::column;
}

} // namespace

const QString &TranslateManager::accountSettingChangesNotification()
{
    static const QString name = QStringLiteral("NotificationAccountSettingChanges");
    return name;
}

TranslateManager::TranslateManager() : TranslateManager(Dependencies{}) {}

TranslateManager::TranslateManager(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    // Later code dereferences the settings without a check, so they have to be filled in before
    // anything else runs.
    if (!m_deps.settings)
        m_deps.settings = std::make_shared<UserTranslateSettings>();
    // Closures queued for the main thread can outlive the manager; they look at this weak pointer
    // before touching `this`.
    std::weak_ptr<bool> alive = m_alive;
    // Counts change on whichever thread adds or finishes an operation; the counters follow on
    // the main thread.
    m_countObservation = m_queue.observeOperationCount([this, alive](int) {
        mainQueue().post([this, alive] {
            if (alive.lock())
                refreshCounters();
        });
    });
    // A centre made here belongs to m_ownCenter, and m_deps merely points at it. A centre passed
    // in stays the caller's and is not stored there.
    if (!m_deps.notificationCenter) {
        m_ownCenter = std::make_unique<NotificationCenter>();
        m_deps.notificationCenter = m_ownCenter.get();
    }
    m_accountObservation = m_deps.notificationCenter->addObserver(
        accountSettingChangesNotification(),
        [this, alive](const Notification &) {
            if (!alive.lock())
                return;
            // Every engine hears of it, also one no batch has asked for yet: the factory may
            // have made it with the settings of the start.
            for (const TranslateEngine kind : {TranslateEngine::chatGPT, TranslateEngine::baidu, TranslateEngine::google}) {
                // engine() makes an engine that does not exist yet, so after the first
                // notification each kind has been asked for. A kind the factory cannot provide is
                // null and skipped.
                if (const std::shared_ptr<TranslationEngine> made = engine(kind))
                    made->accountSettingsChanged();
            }
        },
        &mainQueue());
}

TranslateManager::~TranslateManager()
{
    *m_alive = false;
    // The observations go first: cancelling the operations changes the queue's count, which would
    // otherwise call back into a manager that is being destroyed.
    m_countObservation.cancel();
    m_accountObservation.cancel();
    // Nobody takes the results any more.
    m_queue.cancelAllOperations();
}

// Caches whatever the factory gives, null included: a kind that came out null once, or was asked
// for without a factory, is not tried again by this manager.
std::shared_ptr<TranslationEngine> TranslateManager::engine(TranslateEngine kind)
{
    const int key = static_cast<int>(kind);
    auto it = m_engines.find(key);
    if (it == m_engines.end())
        it = m_engines.insert(key, m_deps.engines ? m_deps.engines(kind) : nullptr);
    return *it;
}

TranslateEngine TranslateManager::selectedEngine() const
{
    return translateEngineFromSetting(m_deps.settings->translateEngine());
}

void TranslateManager::openSettingsPane(const QString &pane) const
{
    if (m_deps.openSettingsPane)
        m_deps.openSettingsPane(pane);
}

void TranslateManager::installEditSink(std::weak_ptr<TranslateEditSink> sink)
{
    m_editSink = std::move(sink);
}

std::shared_ptr<TranslateEditSink> TranslateManager::editSink() const
{
    // Null when no sink was installed or its owner has let it go; the manager does not keep it
    // alive.
    return m_editSink.lock();
}

// Each request is judged on its own: a rejected one posts its failure and the others still run.
// The loop works on copies, so cleaning leaves the caller's requests as they were.
void TranslateManager::submit(const QList<TranslateRequest> &requests, LocalizeViewModel &viewModel)
{
    // Read once, so the languages checked and the engine that runs are the same one.
    const TranslateEngine kind = selectedEngine();
    const std::shared_ptr<TranslationEngine> chosen = engine(kind);
    QList<TranslateRequest> kept;
    QSet<QString> unsupported;
    if (chosen) {
        for (const Language &language : chosen->unsupportedLanguages())
            unsupported.insert(language.code());
    }
    for (TranslateRequest request : requests) {
        if (!chosen) {
            postTranslateResult(viewModel, std::unexpected(TranslateError(request.scope,
                                                                          TranslateErrorCode::Case::noTranslateEngine,
                                                                          request.to, true, true)));
            continue;
        }
        // Source and target must both be supported, as either one alone would make the engine
        // refuse the text.
        if (unsupported.contains(request.to) || unsupported.contains(request.from)) {
            postTranslateResult(viewModel, std::unexpected(TranslateError(
                                               request.scope, TranslateErrorCode::Case::unsupportedLanguage,
                                               request.to, toastsUnsupported(request.scope), true)));
            continue;
        }
        // Only the contents sent to the engine are cleaned. The request's `sources` stay
        // untouched, and postProcess() checks and escapes the answers against those.
        if (TranslateDataService::keepsValuesEscaped(request.fileType)) {
            for (TranslateContent &content : request.contents)
                content.content = TranslateAnswer::cleaned(content.content);
        }
        kept.append(std::move(request));
    }
    if (kept.isEmpty())
        return;
    // The view model may be closed before an answer arrives; the guarded pointer is then null and
    // the result is dropped.
    QPointer<LocalizeViewModel> target(&viewModel);
    translate(chosen, kept, [target](const TranslateResult &result) {
        if (target)
            postTranslateResult(*target, result);
    });
}

// The completion runs once per batch, not per request: a request cut into three batches reports
// three times. Without an engine or requests it returns at once and the completion is not called.
void TranslateManager::translate(const std::shared_ptr<TranslationEngine> &engine,
                                 const QList<TranslateRequest> &requests, Completion completion)
{
    if (!engine || requests.isEmpty())
        return;
    const int limit = engine->batchLimit(*m_deps.settings);
    QList<TranslateRequest> batches;
    for (const TranslateRequest &request : requests)
        batches.append(split(request, limit));

    for (const TranslateRequest &batch : std::as_const(batches)) {
        // Exactly one report per batch, whichever way it ends: answered, failed, or stopped
        // before or while it ran.
        auto reported = std::make_shared<std::atomic<bool>>(false);
        // The engine's answer and the observer of the operation's end can both try to report,
        // possibly on different threads. The atomic exchange lets the first through and drops the
        // other.
        auto report = [reported, completion](TranslateResult result) {
            if (reported->exchange(true))
                return;
            mainQueue().post([completion, result = std::move(result)] { completion(result); });
        };
        // Held by the operation's own closure: the observation lives as long as the operation.
        auto observation = std::make_shared<Cancellable>();
        auto operation = AsyncThrowBlockOperation::make(
            [engine, batch, report, observation](const std::shared_ptr<AsyncThrowBlockOperation> &operation,
                                    const TaskContext &context, TaskCompletion done) {
                // Separate from `reported`: this one guards against an engine that answers twice,
                // so the operation is finished and `done` called a single time.
                auto ended = std::make_shared<std::atomic<bool>>(false);
                engine->translate(batch, context,
                                  [batch, report, operation, context, done, ended](Result<TranslateResponse> answer) {
                                      if (ended->exchange(true))
                                          return;
                                      // Cancelling is tested first, so an answer that arrives
                                      // after the user stopped the run is reported as cancelled
                                      // and not applied.
                                      if (context.isCancelled())
                                          report(std::unexpected(cancelled(batch)));
                                      else if (!answer)
                                          report(std::unexpected(translateError(answer.error(), batch)));
                                      else
                                          report(postProcess(*answer, batch));
                                      // The report is queued before the batch counts as finished.
                                      operation->finish();
                                      done({});
                                  });
            },
            [](const std::shared_ptr<AsyncThrowBlockOperation> &operation, const Error &) { operation->finish(); });
        // The operation's closure holds the observation, and the observation holds the callback
        // below. A strong pointer there would close the circle and keep the operation alive for
        // good.
        std::weak_ptr<AsyncThrowBlockOperation> weakOperation = operation;
        // A batch stopped while it waited finishes without running: it reports its cancel here.
        *observation = operation->observe(
            [weakOperation, report, batch, reported](const QString &key, AsyncOperation::Change change) {
                if (change != AsyncOperation::Change::didChange || key != u"isFinished" || reported->load())
                    return;
                const auto finished = weakOperation.lock();
                if (finished && finished->isFinished())
                    report(std::unexpected(cancelled(batch)));
            });
        // Raised before the operation is queued. In the other order a refresh could see one
        // operation against a total of 0 and set the finished count to -1.
        translateTotal.set(translateTotal.value() + 1);
        m_queue.addOperation(operation);
    }
    // Batches may all end on the workers before the count is read below; the queue held them,
    // so the run is shown until the delayed reset.
    if (!m_isTranslating.value())
        m_isTranslating.set(true);
    refreshCounters();
}

// Finished is derived, not counted: with a total of 5 and 2 operations left in the queue it is 3.
// Cancelled and failed batches therefore count as finished too, since they leave the queue as
// well.
void TranslateManager::refreshCounters()
{
    const int count = m_queue.operationCount();
    const int total = translateTotal.value();
    if (count < 1) {
        // Nothing is shown and nothing is left to reset, so no timer is started.
        if (!m_isTranslating.value() && total == 0)
            return;
        // Reset only when the queue is still empty and nothing was added meanwhile.
        const quint64 generation = ++m_resetGeneration;
        std::weak_ptr<bool> alive = m_alive;
        // Only the latest timer may act: each refresh raises the generation, which voids the
        // timers before it. The total is compared as well, because a batch could have been added
        // and finished during the delay without the queue looking any different.
        mainQueue().postAfter(m_deps.resetDelayMs, [this, alive, generation, total] {
            if (!alive.lock() || generation != m_resetGeneration || m_queue.operationCount() > 0
                || translateTotal.value() != total)
                return;
            m_isTranslating.set(false);
            translateTotal.set(0);
            translateFinished.set(0);
        });
    } else {
        // Work is queued again, so a reset still waiting from an earlier empty moment must not
        // clear the counters of this run.
        ++m_resetGeneration;
        if (!m_isTranslating.value())
            m_isTranslating.set(true);
    }
    // With the queue empty this sets finished equal to the total, so a run of 5 shows 5 of 5 until
    // the delayed reset clears both.
    translateFinished.set(total - count);
}

// Contents, rows and sources are parallel lists, so each batch takes the same range from all
// three. Five contents halved once give ranges 0 to 1 and 2 to 4: the first batch starts at 0 with
// size 2, the second at 2 with size 3. Requests for a key or a value set are sent whole, whatever
// their size.
QList<TranslateRequest> TranslateManager::split(const TranslateRequest &request, int limit)
{
    const TranslateScope::Case kind = request.scope.kind();
    if (kind == TranslateScope::Case::key || kind == TranslateScope::Case::valueSet)
        return {request};
    const QList<QList<TranslateContent>> batches = TranslateDataService::batches(request.contents, limit);
    // Covers contents within the limit, a single oversized content, and an empty list, which
    // yields one empty batch.
    if (batches.size() <= 1)
        return {request};

    QList<FileValueSetPtr> rows;
    if (const auto *column = request.scope.asColumn())
        rows = column->valueSets;
    else if (const auto *all = request.scope.asAll())
        rows = all->keyValueSets.value(request.to);
    QList<TranslateRequest> out;
    out.reserve(batches.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < batches.size(); ++i) {
        const qsizetype size = batches[i].size();
        const QList<FileValueSetPtr> part = rows.mid(start, size);
        TranslateRequest batch;
        batch.scope = kind == TranslateScope::Case::column
                          ? TranslateScope::column(part, request.scope.asColumn()->column)
                          : TranslateScope::all({{request.to, part}});
        batch.from = request.from;
        batch.to = request.to;
        batch.contents = batches[i];
        batch.sources = request.sources.mid(start, size);
        batch.index = int(i);
        batch.fileType = request.fileType;
        batch.group = request.group;
        out.append(std::move(batch));
        start += size;
    }
    return out;
}

// An engine that already failed with a TranslateError keeps its own scope, code and display flags.
// Other errors are sorted into cancel, timeout or no network, and what remains becomes `fail` with
// the error's own message. The original is kept as the raw error for debugging.
TranslateError TranslateManager::translateError(const Error &error, const TranslateRequest &request)
{
    if (const auto *translate = errorAs<TranslateError>(error))
        return *translate;
    TranslateErrorCode code;
    if (isCancelled(error) || isBookError(error, BookError::Case::cancel))
        code = TranslateErrorCode::Case::cancel;
    else if (isTimeout(error) || isBookError(error, BookError::Case::timeout))
        code = TranslateErrorCode::Case::timeout;
    else if (isNotConnectedToInternet(error) || isBookError(error, BookError::Case::networkUnreachable))
        code = TranslateErrorCode::Case::networkUnreachable;
    else
        code = TranslateErrorCode::fail(error ? error->message() : QString());
    return TranslateError(request.scope, code, request.to, false, true, error);
}

// Identity and scope come from the request, not from the engine's response, so a result always
// lands where it was asked for.
TranslateResponse TranslateManager::postProcess(const TranslateResponse &response, const TranslateRequest &request)
{
    TranslateResponse out;
    out.id = request.id;
    out.scope = request.scope;
    out.to = request.to;
    out.index = 0;
    out.group = request.group;
    out.translations = response.translations;
    // A count that differs is the scope's failure, reported when the result is applied.
    if (out.translations.size() != request.contents.size())
        return out;
    const bool escaped = TranslateDataService::keepsValuesEscaped(request.fileType);
    for (qsizetype i = 0; i < out.translations.size(); ++i) {
        // Without a source entry at this position the sent text stands in, treated as plain text
        // without markup.
        const TranslateSource source = i < request.sources.size()
                                           ? request.sources[i]
                                           : TranslateSource{request.contents[i].content, false};
        QString &translation = out.translations[i];
        // The check sees the answer as the engine gave it, and escaping follows only if it passes.
        if (const std::optional<QString> problem = TranslateAnswer::problem(source.text, translation, source.markup)) {
            // Failures are keyed by position. The rejected translation stays in the list, so the
            // positions after it still match the request's contents.
            out.failures.insert(int(i), *problem);
            continue;
        }
        if (escaped)
            translation = TranslateAnswer::escaped(translation, source.text, source.markup);
    }
    return out;
}

} // namespace varnolt
