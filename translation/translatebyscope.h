#pragma once

#include "editor/localizeviewmodel.h"
#include "translation/translateresult.h"

#include <expected>

namespace varnolt {

class TranslateManager;

/// Where translation results are written. By default the view model's own edits; the editor
/// table installs an undoable one (TranslateManager::installEditSink) and keeps it while it
/// lives. It is handed only empty cells of rows still in the group: what was typed meanwhile is
/// never offered for overwriting.
class TranslateEditSink {
public:
    virtual ~TranslateEditSink() = default;
    virtual EditResult setCellValue(const FileGroupPtr &group, const FileValueSetPtr &row, const QString &column,
                                    const QString &text) = 0;
    virtual EditResult setColumnValues(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows,
                                       const QString &column, const QStringList &values) = 0;
};

/// Writes through the view model, in the result's own group.
class ViewModelEditSink final : public TranslateEditSink {
public:
    explicit ViewModelEditSink(LocalizeViewModel &viewModel) : m_viewModel(viewModel) {}
    EditResult setCellValue(const FileGroupPtr &group, const FileValueSetPtr &row, const QString &column,
                            const QString &text) override;
    EditResult setColumnValues(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows, const QString &column,
                               const QStringList &values) override;

private:
    LocalizeViewModel &m_viewModel;
};

/// The view model's translation manager, or null while it runs without one.
TranslateManager *translationManager(LocalizeViewModel &viewModel);

/// Translates a scope of the selected group. Never fails to the caller: a refusal is posted on
/// the view model's event bus before this returns; batch results follow on the main queue.
/// Main thread.
void translate(LocalizeViewModel &viewModel, const TranslateScope &scope);
/// Whether the chosen engine can run; when it lacks its key or credentials the settings window
/// opens at "account" first.
std::expected<void, TranslateError> checkTranslateReady(LocalizeViewModel &viewModel, const TranslateScope &scope);

// The builders: each refuses (posting why) or submits its requests.
void translateAll(LocalizeViewModel &viewModel, const QMap<QString, QList<FileValueSetPtr>> &keyValueSets);
void translateKey(LocalizeViewModel &viewModel, const FileValueSetPtr &valueSet, const QStringList &columns);
void translateValueSet(LocalizeViewModel &viewModel, const FileValueSetPtr &valueSet, const QString &column);
void translateColumn(LocalizeViewModel &viewModel, const QList<FileValueSetPtr> &valueSets, const QString &column);

/// Writes a success into its group's rows (fill-only; rows a reload replaced are skipped), then
/// posts it to every TranslateResultSubscriber, followed by one failure per row it could not
/// write; an answer that does not fit its scope is posted as its failure instead and writes
/// nothing. Main thread.
void postTranslateResult(LocalizeViewModel &viewModel, const TranslateResult &result);
/// The rows of a column or all result that were not written, one failure each (scope: the row's
/// cell), in row order.
QList<TranslateError> rowFailures(const TranslateResponse &response);
/// The write step alone: the failure to post instead of the success, or none.
std::optional<TranslateError> applyTranslateResponse(LocalizeViewModel &viewModel, const TranslateResponse &response);

} // namespace varnolt
