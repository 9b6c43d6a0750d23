/*
 * Links the editor table with machine translation in both directions. A request goes through
 * `translateCell` or `translateColumn` to the view model's translate call; the texts come back
 * through the edit sink methods, and the outcome through `translateResult`, which ends spinners
 * and leads to a toast, an alert or an analytics event. Both directions depend on `m_state`, which
 * `bind` sets once; until then requests start nothing and sink calls report unchanged. The object
 * has to be owned by a shared_ptr before `start` runs, since the subscription holds it weakly and
 * `bind` hands out shared pointers to it.
 */
#include "editorui/tabletranslation.h"

#include "editor/localizeviewmodel.h"
#include "editor/sourcelanguage.h"
#include "translation/translatemanager.h"
#include "uikit/toast/toast.h"

namespace varnolt {

namespace {

using Code = TranslateErrorCode::Case;

// Column name that stands for a whole key: requests made from the key cell, and the end of their
// spinner, use it instead of a language code.
const QString kKeyColumn = QStringLiteral("key");

AnalyticsEvent translateEvent(const QString &name, const QString &bundleId, const QString &displayName, int values)
{
    AnalyticsEvent event{name, {{QStringLiteral("bundleId"), bundleId}, {QStringLiteral("name"), displayName}}};
    event.values = values;
    return event;
}

} // namespace

TableTranslation::TableTranslation(TranslationTableHost &host) : m_host(host)
{
    showToast = [](ToastKind kind, QWidget *view, const QString &title) {
        Toast::shared().show(kind, view, title, std::nullopt, 3);
    };
    showAlert = [](const AlertField &field, const std::function<void(AlertButton)> &completion, QWidget *parent) {
        Alert::show(field, completion, parent);
    };
}

TableTranslation::~TableTranslation()
{
    if (m_subscribed)
        unsubscribeAppStore(this);
}

void TableTranslation::start()
{
    if (m_subscribed)
        return;
    m_subscribed = true;
    // Weak, so that the subscription does not keep this object alive; a state that arrives after
    // its end is ignored.
    std::weak_ptr<TableTranslation> weak = weak_from_this();
    subscribeModuleLocal(this, [weak](const ModuleLocalPtr &state) {
        if (const auto self = weak.lock())
            self->bind(state);
    });
}

void TableTranslation::bind(const ModuleLocalPtr &state)
{
    // Binding happens once. A state without a publisher is passed over and a later one can still
    // bind, but after the first usable state the others are ignored, so the sink and the event
    // subscription are set up a single time.
    if (m_state || !state || !state->publisher)
        return;
    m_state = state;
    LocalizeViewModel &vm = *state->publisher;
    // Kept for the table's whole life: results that arrive while it is hidden are written and
    // handled too.
    if (TranslateManager *manager = translationManager(vm))
        manager->installEditSink(std::static_pointer_cast<TranslateEditSink>(shared_from_this()));
    vm.eventBus()->add<TranslateResultSubscriber>(std::static_pointer_cast<TranslateResultSubscriber>(shared_from_this()));
}

std::shared_ptr<EventBus> TableTranslation::eventBus() const
{
    LocalizeViewModel *vm = viewModel();
    return vm ? vm->eventBus() : nullptr;
}

bool TableTranslation::translateCell(const FileValueSetPtr &row, const QString &column)
{
    LocalizeViewModel *vm = viewModel();
    const FileGroupPtr group = vm ? vm->selectGroup() : nullptr;
    // Without a translation manager (an editor run without translation) nothing can start.
    if (!group || !row || !translationManager(*vm))
        return false;
    if (column == kKeyColumn) {
        // The source language is left out because the others are translated from it: with the
        // languages Base, en and fr and the source en, `codes` becomes Base, fr.
        const QString source = sourceLanguageCode(*vm, group);
        QStringList codes;
        for (const Language &language : group->languages()) {
            if (language.code() != source)
                codes.append(language.code());
        }
        translate(*vm, TranslateScope::key(row, codes));
    } else {
        translate(*vm, TranslateScope::valueSet(row, column));
    }
    return true;
}

void TableTranslation::translateColumn(const QString &column, const QList<FileValueSetPtr> &rows)
{
    LocalizeViewModel *vm = viewModel();
    if (!vm || !vm->selectGroup() || !translationManager(*vm))
        return;
    translate(*vm, TranslateScope::column(rows, column));
}

EditResult TableTranslation::setCellValue(const FileGroupPtr &group, const FileValueSetPtr &row,
                                          const QString &column, const QString &text)
{
    LocalizeViewModel *vm = viewModel();
    if (!vm)
        return EditResult::unchanged();
    // The undo stack belongs to the shown group: a result for another one is written unrecorded.
    if (!group || group != m_host.shownGroup())
        return vm->setValue(text, row, column, group);
    m_host.setCellValue(text, row, column);
    return EditResult::applied({QString()});
}

EditResult TableTranslation::setColumnValues(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows,
                                             const QString &column, const QStringList &values)
{
    LocalizeViewModel *vm = viewModel();
    if (!vm)
        return EditResult::unchanged();
    if (!group || group != m_host.shownGroup())
        return vm->setColumnValues(group, rows, column, values);
    m_host.setColumnValues(rows, column, values);
    // One empty entry for each row, so three rows give a list of three; the host's call returns no
    // result of its own to pass on.
    return EditResult::applied(QStringList(rows.size(), QString()));
}

void TableTranslation::translateResult(const TranslateResult &result)
{
    if (result)
        applyTranslateResponse(*result);
    else
        handleTranslateError(result.error());
}

void TableTranslation::applyTranslateResponse(const TranslateResponse &response)
{
    // The values are already written through the sink; here the cells that spun stop.
    if (const auto *key = response.scope.asKey()) {
        // A key request spins in the key column, not in the language cells it fills. Column and
        // whole-table scopes match neither branch and end no spinner here.
        m_host.endTranslating(key->valueSet, kKeyColumn);
    } else if (const auto *cell = response.scope.asValueSet()) {
        m_host.endTranslating(cell->valueSet, cell->column);
    }
    reportAnalytics(response);
}

void TableTranslation::reportAnalytics(const TranslateResponse &response)
{
    LocalizeViewModel *vm = viewModel();
    const LocalizeProjectPtr project = vm ? vm->selectProj.value() : nullptr;
    if (!project)
        return;
    const QSet<QString> bundleIds = vm->bundleIds(project);
    const QSet<QString> names = vm->bundleDisplayNames(project);
    if (bundleIds.isEmpty() || names.isEmpty())
        return;
    // One id and one name represent the project. QSet keeps no order, so with several of them it
    // is not fixed which is taken.
    const QString bundleId = *bundleIds.cbegin();
    const QString name = *names.cbegin();
    const int count = int(response.translations.size());
    switch (response.scope.kind()) {
    case TranslateScope::Case::key:
        vm->reportAnalytics(translateEvent(QStringLiteral("local_translate_key"), bundleId, name, count));
        break;
    case TranslateScope::Case::valueSet:
        // A single cell counts as 1, whatever the size of the answer; the other scopes send the
        // number of translations.
        vm->reportAnalytics(translateEvent(QStringLiteral("local_translate_value"), bundleId, name, 1));
        break;
    case TranslateScope::Case::column:
        vm->reportAnalytics(translateEvent(QStringLiteral("local_translate_language"), bundleId, name, count));
        break;
    case TranslateScope::Case::all:
        vm->reportAnalytics(translateEvent(QStringLiteral("local_translate_languages"), bundleId, name, count));
        break;
    }
}

void TableTranslation::handleTranslateError(const TranslateError &error)
{
    if (const auto *key = error.scope.asKey()) {
        m_host.endTranslating(key->valueSet, kKeyColumn);
    } else if (const auto *cell = error.scope.asValueSet()) {
        m_host.endTranslating(cell->valueSet, cell->column);
        // An empty answer for one language of a key comes back as that cell's failure.
        if (error.error.kind() == Code::translateErr)
            m_host.endTranslating(cell->valueSet, kKeyColumn);
    } else if (const auto *column = error.scope.asColumn(); column && error.error.kind() == Code::translateTargetIsSource) {
        // Copied, because the alert's completion may run after `error` is gone. The weak pointer
        // covers the case that this object ends before the alert is answered.
        const QList<FileValueSetPtr> rows = column->valueSets;
        const QString target = column->column;
        std::weak_ptr<TableTranslation> weak = weak_from_this();
        showAlert(AlertField::keyToSourceLang(),
                  [weak, rows, target](AlertButton button) {
                      if (const auto self = weak.lock())
                          self->fillSourceLanguageWithKeys(button, rows, target);
                  },
                  m_host.hostView());
        // The alert takes the toast's place, so `showError` is skipped. Other column failures
        // match no branch and go straight to it.
        return;
    }
    showError(error);
}

void TableTranslation::fillSourceLanguageWithKeys(AlertButton button, const QList<FileValueSetPtr> &rows,
                                                  const QString &column)
{
    LocalizeViewModel *vm = viewModel();
    if (button != AlertButton::ok || !vm || rows.isEmpty())
        return;
    // The texts line up with `rows` by index: rows with the keys title and cancel yield title,
    // cancel. Each row is dereferenced, so the list must hold no null.
    QStringList keys;
    keys.reserve(rows.size());
    for (const FileValueSetPtr &row : rows)
        keys.append(row->key);
    // Undoable like every other edit of the table.
    m_host.setColumnValues(rows, column, keys);
}

std::optional<std::pair<ToastKind, QString>> TableTranslation::toastOf(const TranslateError &error)
{
    // An answer without one translation per row is shown, although the engine leaves it to the
    // translate bar: for a column as such, for a single cell as the cell's failed translation.
    if (error.error.kind() == Code::translationsNotEqualOrigin) {
        switch (error.scope.kind()) {
        case TranslateScope::Case::column:
            return std::pair{ToastKind::error, error.error.message()};
        case TranslateScope::Case::key:
        case TranslateScope::Case::valueSet:
            return std::pair{ToastKind::error, TranslateErrorCode(Code::translateErr).message()};
        case TranslateScope::Case::all:
            // Goes on to the `shouldToast` test below, so a mismatch in this scope shows only when
            // the error itself asks for a toast.
            break;
        }
    }
    if (!error.shouldToast)
        return std::nullopt;
    QString title = error.error.message();
    // A row whose translation could not be written says which row, ahead of why.
    if (error.error.kind() == Code::fail && !title.isEmpty()) {
        // The key goes in front when the scope is a key or a cell with exactly one key: `greeting`
        // with the message `denied` gives `greeting: denied`. A column keeps the plain message
        // even if it has one row.
        const QStringList keys = error.scope.keys();
        if (keys.size() == 1 && (error.scope.asValueSet() || error.scope.asKey()))
            title = keys.first() + QStringLiteral(": ") + title;
    }
    return std::pair{error.error.isWarning() ? ToastKind::warning : ToastKind::error, title};
}

void TableTranslation::showError(const TranslateError &error)
{
    if (const auto toast = toastOf(error))
        showToast(toast->first, m_host.hostView(), toast->second);
}

} // namespace varnolt
