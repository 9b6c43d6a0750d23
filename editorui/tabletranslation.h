#pragma once

#include "core/localizable.h"
#include "editor/appstore.h"
#include "translation/translatebyscope.h"
#include "translation/translateresult.h"
#include "uikit/alert.h"
#include "uikit/toast/toastkind.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace varnolt {

/// What the translation side needs of the editor table.
class TranslationTableHost {
public:
    virtual ~TranslationTableHost() = default;
    /// The group the table shows; its undo steps belong to it.
    virtual FileGroupPtr shownGroup() const = 0;
    /// One cell set as one undo step (refusals shown by the table).
    virtual void setCellValue(const QString &text, const FileValueSetPtr &row, const QString &column) = 0;
    /// The empty cells of a language column filled as one undo step, undone and redone through
    /// the exact texts.
    virtual void setColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                                 const QStringList &values) = 0;
    /// A translation started from a cell ended: its spinner stops and it shows its value again.
    virtual void endTranslating(const FileValueSetPtr &row, const QString &column) = 0;
    /// Where toasts and alerts show.
    virtual QWidget *hostView() const = 0;
};

/// The editor table's side of machine translation. For the table's whole life, also while it
/// is hidden, it is the translation manager's edit sink (results of the shown group become undo
/// steps, those of another group go to the view model unrecorded) and a subscriber of the
/// results (spinners end, failures become toasts, a column asked into the source language
/// offers to take the keys). Binds to the editor state of `appStore()` when started.
class TableTranslation : public TranslateResultSubscriber,
                         public TranslateEditSink,
                         public std::enable_shared_from_this<TableTranslation> {
public:
    using ToastPresenter = std::function<void(ToastKind kind, QWidget *host, const QString &title)>;
    using AlertPresenter =
        std::function<void(const AlertField &field, const std::function<void(AlertButton)> &completion, QWidget *parent)>;

    explicit TableTranslation(TranslationTableHost &host);
    ~TableTranslation() override;
    TableTranslation(const TableTranslation &) = delete;
    TableTranslation &operator=(const TableTranslation &) = delete;

    /// Subscribes to the app store; the first state binds.
    void start();
    /// Installs the sink on the view model's manager and subscribes to its results.
    void bind(const ModuleLocalPtr &state);
    const ModuleLocalPtr &stateViewModel() const { return m_state; }
    LocalizeViewModel *viewModel() const { return m_state ? m_state->publisher.get() : nullptr; }

    /// The translate button of a cell: a key cell asks for every language of the group but the
    /// source ("Base" included), a language cell for itself. False when nothing could start;
    /// otherwise the cell's spinner runs until its result or failure comes back.
    bool translateCell(const FileValueSetPtr &row, const QString &column);
    /// The translate button of a language column's header, with the column's untranslated rows.
    void translateColumn(const QString &column, const QList<FileValueSetPtr> &rows);

    // TranslateResultSubscriber
    std::shared_ptr<EventBus> eventBus() const override;
    void translateResult(const TranslateResult &result) override;

    // TranslateEditSink
    EditResult setCellValue(const FileGroupPtr &group, const FileValueSetPtr &row, const QString &column,
                            const QString &text) override;
    EditResult setColumnValues(const FileGroupPtr &group, const QList<FileValueSetPtr> &rows, const QString &column,
                               const QStringList &values) override;

    /// The alert's completion: OK fills the column's rows with their keys, as one undo step.
    void fillSourceLanguageWithKeys(AlertButton button, const QList<FileValueSetPtr> &rows, const QString &column);
    /// The toast of a failure, when it has one: its kind and title.
    static std::optional<std::pair<ToastKind, QString>> toastOf(const TranslateError &error);

    /// How toasts and alerts are shown; tests replace them.
    ToastPresenter showToast;
    AlertPresenter showAlert;

private:
    void applyTranslateResponse(const TranslateResponse &response);
    void handleTranslateError(const TranslateError &error);
    void showError(const TranslateError &error);
    void reportAnalytics(const TranslateResponse &response);

    TranslationTableHost &m_host;
    ModuleLocalPtr m_state;
    bool m_subscribed = false;
};

} // namespace varnolt
