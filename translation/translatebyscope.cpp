/*
 * Turns a request to translate an all, key, cell or column scope into TranslateRequests, and
 * writes the answers back into empty cells. translate() checks that an engine is ready and hands
 * the scope to its builder, which picks rows and columns and submits one request per target
 * column. Answers come in through postTranslateResult, which writes first and then tells
 * subscribers. Rows, contents and sources are matched by position from builder to write step, so
 * the three lists must be filtered together. Builders return nothing: a refusal reaches the user
 * as a posted TranslateResult holding an error.
 */
#include "translation/translatebyscope.h"

#include "editor/sourcelanguage.h"
#include "editor/valuemarkup.h"
#include "translation/translatemanager.h"

#include <QSet>

namespace varnolt {

namespace {

using Code = TranslateErrorCode::Case;

void post(LocalizeViewModel &viewModel, const TranslateResult &result)
{
    // The lambda refers to the caller's object, often a temporary made for this call, so it relies
    // on subscribers being run before the bus's post returns.
    viewModel.eventBus()->post<TranslateResultSubscriber>(
        [&result](TranslateResultSubscriber &subscriber) { subscriber.translateResult(result); });
}

/// A refusal of this layer: toasted by the table, kept out of the translate bar.
void refuse(LocalizeViewModel &viewModel, const TranslateScope &scope, TranslateErrorCode code, const QString &to)
{
    post(viewModel, std::unexpected(TranslateError(scope, std::move(code), to, true, false)));
}

/// The source cell's text when it is filled (blanks count as filled).
std::optional<QString> filledText(const FileValueSet &row, Language language)
{
    // A row with no value for the language and a row whose value is an empty string both count as
    // unfilled, so either can be a target. A single space is filled.
    const FileLineValuePtr value = valueFor(row.values, language);
    if (!value || value->value.isEmpty())
        return std::nullopt;
    return value->value;
}

/// The source cell when it is filled, as its file holds it.
std::optional<TranslateSource> filledSource(const FileValueSet &row, Language language)
{
    const FileLineValuePtr value = valueFor(row.values, language);
    if (!value || value->value.isEmpty())
        return std::nullopt;
    // The markup flag comes from the whole value and travels with the text, because the text alone
    // does not tell whether its tags are markup.
    return TranslateSource{value->value, valueIsMarkup(*value)};
}

/// What every builder needs after its shared checks.
struct Context {
    FileGroupPtr group;
    // The source language as text: compared with column names to keep the source from being its
    // own target, and sent as the request's "from".
    QString sourceText;
    // The same language in the form that looks up a row's source value.
    Language source;
};

// Posts the refusal itself before returning none, so a builder just returns on none; posting again
// would report the same failure twice. `to` is the target named in the error, left empty by
// builders that cover several columns.
std::optional<Context> sharedChecks(LocalizeViewModel &viewModel, const TranslateScope &scope, const QString &to)
{
    const FileGroupPtr group = viewModel.selectGroup();
    if (!group) {
        refuse(viewModel, scope, Code::none, to);
        return std::nullopt;
    }
    // The group's source language: the setting's when the group has it, else the closest one.
    const std::optional<Language> source = sourceLanguage(viewModel, group);
    const QString sourceText = source ? source->code() : viewModel.settings().localizeSourceLang();
    if (!source) {
        refuse(viewModel, scope, Code::invaldSourceLang, to);
        return std::nullopt;
    }
    return Context{group, sourceText, *source};
}

// `contents` and `sources` must have the same length and order as the rows inside `scope`. The
// answer carries no row names, so translation 1 is written to row 1 of the scope.
TranslateRequest makeRequest(const Context &context, TranslateScope scope, const QString &to,
                             QList<TranslateContent> contents, QList<TranslateSource> sources)
{
    TranslateRequest request;
    request.scope = std::move(scope);
    request.from = context.sourceText;
    request.to = to;
    request.contents = std::move(contents);
    request.sources = std::move(sources);
    request.fileType = context.group->fileType();
    request.group = context.group;
    return request;
}

void submit(LocalizeViewModel &viewModel, const QList<TranslateRequest> &requests)
{
    // Without a TranslateManager nothing is submitted; translate() has by then already refused
    // with noTranslateEngine.
    if (TranslateManager *manager = translationManager(viewModel))
        manager->submit(requests, viewModel);
}

} // namespace

EditResult ViewModelEditSink::setCellValue(const FileGroupPtr &group, const FileValueSetPtr &row,
                                           const QString &column, const QString &text)
{
    return m_viewModel.setValue(text, row, column, group);
}

EditResult ViewModelEditSink::setColumnValues(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows,
                                              const QString &column, const QStringList &values)
{
    return m_viewModel.setColumnValues(group, rows, column, values);
}

TranslateManager *translationManager(LocalizeViewModel &viewModel)
{
    // Casting the pointer gives null when the view model holds some other implementation, where
    // casting the reference would throw. Callers test for null.
    return dynamic_cast<TranslateManager *>(&viewModel.translateManager());
}

std::expected<void, TranslateError> checkTranslateReady(LocalizeViewModel &viewModel, const TranslateScope &scope)
{
    TranslateManager *manager = translationManager(viewModel);
    const std::shared_ptr<TranslationEngine> engine = manager ? manager->engine(manager->selectedEngine()) : nullptr;
    // Covers both having no manager and having no engine for the selected one. It must come before
    // the readiness check, which dereferences both.
    if (!engine)
        return std::unexpected(TranslateError(scope, Code::noTranslateEngine, QString(), true, false));
    if (const std::optional<TranslateErrorCode> missing = engine->readiness(manager->settings())) {
        // The pane where the key is entered is in front before the refusal shows.
        manager->openSettingsPane(settingsPane(engine->kind()));
        return std::unexpected(TranslateError(scope, *missing, QString(), true, false));
    }
    return {};
}

void translate(LocalizeViewModel &viewModel, const TranslateScope &scope)
{
    if (auto ready = checkTranslateReady(viewModel, scope); !ready) {
        post(viewModel, std::unexpected(ready.error()));
        return;
    }
    // Each accessor is used as a test for its kind of scope, so the first non-null one picks the
    // builder. The builder makes its own scope again from the parts passed to it.
    if (const auto *all = scope.asAll())
        translateAll(viewModel, all->keyValueSets);
    else if (const auto *key = scope.asKey())
        translateKey(viewModel, key->valueSet, key->columns);
    else if (const auto *cell = scope.asValueSet())
        translateValueSet(viewModel, cell->valueSet, cell->column);
    else if (const auto *column = scope.asColumn())
        translateColumn(viewModel, column->valueSets, column->column);
}

// The map goes from target column to the rows to translate there. Each column with something to
// send becomes its own request, and all of them are submitted in one call.
void translateAll(LocalizeViewModel &viewModel, const QMap<QString, QList<FileValueSetPtr>> &keyValueSets)
{
    const TranslateScope scope = TranslateScope::all(keyValueSets);
    const auto context = sharedChecks(viewModel, scope, QString());
    if (!context)
        return;
    if (keyValueSets.isEmpty())
        return refuse(viewModel, scope, Code::translateAllTargetHasTranslated, QString());
    QList<TranslateRequest> requests;
    for (auto it = keyValueSets.cbegin(); it != keyValueSets.cend(); ++it) {
        if (it.key() == context->sourceText)
            continue;
        // These three lists grow together. If the second of three rows has no source text, they
        // hold rows 0 and 2, and translation 1 then belongs to the original row 2.
        QList<FileValueSetPtr> rows;
        QList<TranslateContent> contents;
        QList<TranslateSource> sources;
        for (const FileValueSetPtr &row : it.value()) {
            // Cells that cannot be edited (an untranslatable string, a read-only file) are skipped.
            if (viewModel.readOnlyCell(*row, it.key()))
                continue;
            if (const auto source = filledSource(*row, context->source)) {
                rows.append(row);
                contents.append({row->comment, source->text});
                sources.append(*source);
            }
        }
        // The request's scope is rebuilt from the kept rows rather than the caller's, since the
        // write step compares its row count with the number of translations. It holds a single
        // column, which is also the one rowFailures looks up through the response's `to`.
        if (!rows.isEmpty())
            requests.append(
                makeRequest(*context, TranslateScope::all({{it.key(), rows}}), it.key(), contents, sources));
    }
    // Reached when the map held just the source column, or when no remaining column had an
    // editable row with source text.
    if (requests.isEmpty())
        return refuse(viewModel, scope, Code::translateAllTargetHasTranslated, QString());
    submit(viewModel, requests);
}

void translateKey(LocalizeViewModel &viewModel, const FileValueSetPtr &valueSet, const QStringList &columns)
{
    const TranslateScope scope = TranslateScope::key(valueSet, columns);
    const auto context = sharedChecks(viewModel, scope, QString());
    if (!context)
        return;
    // A null row is refused here in the same way as an empty source, so the code below can
    // dereference valueSet freely.
    const auto source = valueSet ? filledSource(*valueSet, context->source) : std::nullopt;
    if (!source)
        return refuse(viewModel, scope, Code::invaldSourceLangValue, QString());
    // The source column is dropped in a pass of its own so that "no target column at all" and
    // "nothing left to fill" get different errors. With source en and columns en, de, fr, where de
    // is filled, targets are de and fr and one request goes out, for fr.
    QStringList targets;
    for (const QString &column : columns) {
        if (column != context->sourceText)
            targets.append(column);
    }
    if (targets.isEmpty())
        return refuse(viewModel, scope, Code::translateTargetLanguageIsEmpty, QString());
    QList<TranslateRequest> requests;
    for (const QString &column : std::as_const(targets)) {
        // Columns that name no language, and cells already filled, are passed over silently.
        const std::optional<Language> language = Language::fromCode(column);
        if (!language || filledText(*valueSet, *language) || viewModel.readOnlyCell(*valueSet, column))
            continue;
        // One row and one column per request, so the answer's translation and any failure sit at
        // index 0, where the write step looks for them.
        requests.append(makeRequest(*context, TranslateScope::key(valueSet, {column}), column,
                                    {{valueSet->comment, source->text}}, {*source}));
    }
    if (requests.isEmpty())
        return refuse(viewModel, scope, Code::translateAllTargetHasTranslated, QString());
    submit(viewModel, requests);
}

void translateValueSet(LocalizeViewModel &viewModel, const FileValueSetPtr &valueSet, const QString &column)
{
    const TranslateScope scope = TranslateScope::valueSet(valueSet, column);
    const auto context = sharedChecks(viewModel, scope, column);
    if (!context)
        return;
    const std::optional<Language> language = Language::fromCode(column);
    if (!language)
        return refuse(viewModel, scope, Code::invalidLanguageId, column);
    if (column == context->sourceText)
        return refuse(viewModel, scope, Code::translateTargetIsSource, column);
    // Also stops a null valueSet before the check below dereferences it.
    const auto source = valueSet ? filledSource(*valueSet, context->source) : std::nullopt;
    if (!source)
        return refuse(viewModel, scope, Code::invaldSourceLangValue, column);
    // An existing value is never overwritten from here.
    if (filledText(*valueSet, *language))
        return refuse(viewModel, scope, Code::translateValueExist, column);
    submit(viewModel, {makeRequest(*context, scope, column, {{valueSet->comment, source->text}}, {*source})});
}

void translateColumn(LocalizeViewModel &viewModel, const QList<FileValueSetPtr> &valueSets, const QString &column)
{
    const TranslateScope scope = TranslateScope::column(valueSets, column);
    const auto context = sharedChecks(viewModel, scope, column);
    if (!context)
        return;
    if (!Language::fromCode(column))
        return refuse(viewModel, scope, Code::invalidLanguageId, column);
    if (column == context->sourceText)
        return refuse(viewModel, scope, Code::translateTargetIsSource, column);
    // The callers pass the untranslated rows only: none means every value is filled.
    if (valueSets.isEmpty())
        return refuse(viewModel, scope, Code::translateValueExist, column);
    // Filtered in step, as in translateAll: a row skipped for being read-only or lacking source
    // text leaves no gap in any of the three lists.
    QList<FileValueSetPtr> rows;
    QList<TranslateContent> contents;
    QList<TranslateSource> sources;
    for (const FileValueSetPtr &row : valueSets) {
        if (viewModel.readOnlyCell(*row, column))
            continue;
        if (const auto source = filledSource(*row, context->source)) {
            rows.append(row);
            contents.append({row->comment, source->text});
            sources.append(*source);
        }
    }
    // Rows were passed in but none could be sent, whether for lack of source text or because their
    // cells are read-only.
    if (rows.isEmpty())
        return refuse(viewModel, scope, Code::invaldSourceLangValue, column);
    submit(viewModel, {makeRequest(*context, TranslateScope::column(rows, column), column, contents, sources)});
}

// Checks the answer against its scope, then writes what still fits. None means the answer was
// acceptable, not that anything was written: cells filled meanwhile, replaced rows and a vanished
// group are passed over without an error.
std::optional<TranslateError> applyTranslateResponse(LocalizeViewModel &viewModel, const TranslateResponse &response)
{
    // The group the answer belongs to, which need not be the one selected now. Holding it here
    // keeps it alive during the writes; when it is already gone, the checks still run but nothing
    // is written.
    const FileGroupPtr group = response.group.lock();
    TranslateManager *manager = translationManager(viewModel);
    std::shared_ptr<TranslateEditSink> sink = manager ? manager->editSink() : nullptr;
    if (!sink)
        sink = std::make_shared<ViewModelEditSink>(viewModel);

    // Rows a reload replaced are no longer the group's: their results go nowhere.
    std::optional<QSet<const FileValueSet *>> current;
    auto isCurrent = [&](const FileValueSetPtr &row) {
        // The set is built on first use and kept for the whole response, so a column of many rows
        // costs one pass over the group plus a hash lookup per row. With no group it stays empty
        // and no row counts as current.
        if (!current) {
            current.emplace();
            if (group) {
                current->reserve(group->valueSets.size());
                for (const FileValueSetPtr &r : group->valueSets)
                    current->insert(r.get());
            }
        }
        return row && current->contains(row.get());
    };

    // Handles the key and cell scopes, which carry one content. A failure at index 0 means there
    // is nothing to write, so it becomes the result of the whole response; that is why rowFailures
    // returns nothing for these scopes.
    auto single = [&](const FileValueSetPtr &row, const QString &column) -> std::optional<TranslateError> {
        if (response.translations.isEmpty())
            return TranslateError(TranslateScope::valueSet(row, column), Code::translateErr, response.to, true, false);
        if (const auto reason = response.failures.constFind(0); reason != response.failures.cend())
            return TranslateError(response.scope, TranslateErrorCode::fail(*reason), response.to, true, true);
        // A cell typed while the translation ran keeps what was typed.
        const std::optional<Language> language = Language::fromCode(column);
        if (group && isCurrent(row) && language && !filledText(*row, *language))
            sink->setCellValue(group, row, column, response.translations.first());
        return std::nullopt;
    };
    // Must pass before writeColumn runs, which indexes translations by row. Three rows with two
    // translations are refused, since nothing tells which row was left out; no rows and no
    // translations get the error for an empty response.
    auto checkColumn = [&](const QList<FileValueSetPtr> &rows, const QString &column) -> std::optional<TranslateError> {
        if (rows.isEmpty() && response.translations.isEmpty())
            return TranslateError(TranslateScope::column(rows, column), Code::translationResponseEmpty, response.to,
                                  true, false);
        if (rows.size() != response.translations.size())
            return TranslateError(TranslateScope::column(rows, column), Code::translationsNotEqualOrigin,
                                  response.to, false, true);
        return std::nullopt;
    };
    auto writeColumn = [&](const QList<FileValueSetPtr> &rows, const QString &column) {
        const std::optional<Language> language = Language::fromCode(column);
        if (!group || !language)
            return;
        QList<FileValueSetPtr> kept;
        QStringList values;
        // The index `i` is shared by rows, translations and failures, so skipped rows must not
        // shift it. With three rows, a failure at 1 and row 2 filled meanwhile, just row 0 and
        // translation 0 reach the sink.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // A translation that would not keep its source's markup or placeholders is not
            // written; its row reports why.
            if (response.failures.contains(int(i)))
                continue;
            if (isCurrent(rows[i]) && !filledText(*rows[i], *language)) {
                kept.append(rows[i]);
                values.append(response.translations[i]);
            }
        }
        // The column goes to the sink in one call, so a sink can treat it as one edit. `kept` and
        // `values` have equal length here.
        if (!kept.isEmpty())
            sink->setColumnValues(group, kept, column, values);
    };

    if (const auto *key = response.scope.asKey())
        return single(key->valueSet, response.to);
    if (const auto *cell = response.scope.asValueSet())
        return single(cell->valueSet, cell->column);
    if (const auto *column = response.scope.asColumn()) {
        if (auto failure = checkColumn(column->valueSets, column->column))
            return failure;
        writeColumn(column->valueSets, column->column);
        return std::nullopt;
    }
    // The all scope is what remains by elimination, and asAll() is dereferenced without a test, so
    // a new kind of scope needs its own branch above. Every entry is matched against the same
    // translations list, which suits the single-column scopes translateAll builds.
    const auto &entries = response.scope.asAll()->keyValueSets;
    // Every entry is checked before any is written: a result is applied whole or not at all.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (auto failure = checkColumn(it.value(), it.key()))
            return failure;
    }
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        writeColumn(it.value(), it.key());
    return std::nullopt;
}

QList<TranslateError> rowFailures(const TranslateResponse &response)
{
    QList<FileValueSetPtr> rows;
    QString column;
    if (const auto *scope = response.scope.asColumn()) {
        rows = scope->valueSets;
        column = scope->column;
    } else if (const auto *all = response.scope.asAll()) {
        // Gives an empty list when the scope has no entry for that column, and the range check
        // below then drops every failure.
        rows = all->keyValueSets.value(response.to);
        column = response.to;
    } else {
        return {};
    }
    QList<TranslateError> out;
    for (auto it = response.failures.cbegin(); it != response.failures.cend(); ++it) {
        // A failure's key is the row's position in the scope. An index outside the rows is
        // ignored, as there is no cell to name for it.
        if (it.key() >= 0 && it.key() < rows.size())
            out.append(TranslateError(TranslateScope::valueSet(rows[it.key()], column),
                                      TranslateErrorCode::fail(it.value()), response.to, true, true));
    }
    return out;
}

void postTranslateResult(LocalizeViewModel &viewModel, const TranslateResult &result)
{
    if (!result) {
        post(viewModel, result);
        return;
    }
    // Writing comes before posting, so subscribers told of a success find the new values already
    // in the rows. A response that does not fit its scope is announced solely as a failure.
    if (std::optional<TranslateError> failure = applyTranslateResponse(viewModel, *result)) {
        post(viewModel, std::unexpected(std::move(*failure)));
        return;
    }
    post(viewModel, result);
    // The rows it did not write follow, each with why.
    for (const TranslateError &row : rowFailures(*result))
        post(viewModel, std::unexpected(row));
}

} // namespace varnolt
