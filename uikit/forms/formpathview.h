#pragma once

#include "uikit/forms/formpathfield.h"
#include "uikit/nibloadable.h"

#include <QUrl>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace varnolt {

/// One path row: a title, the chosen path, a button that opens the field's panel and one that
/// shows the path in the file manager.
class FormPathView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FormPathView(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *pathLabel() const { return m_pathLabel; }
    QPushButton *folderButton() const { return m_folderButton; }
    QPushButton *goButton() const { return m_goButton; }
    QWidget *fillView() const { return m_fillView; }
    QBoxLayout *rightStackView() const { return m_rightStackView; }
    QBoxLayout *stackView() const { return m_stackView; }

    /// Called after the user chose a path, with the chosen URL and the path the row now holds.
    std::function<void(const QUrl &url, const QString &path)> onFolder;

    const std::optional<FormPathField> &field() const { return m_field; }
    /// Configures the row for the field: title, title width and the shown path.
    void setField(const FormPathField &field);

    /// The path as shown and stored; callers that set it call updatePathState() afterwards.
    QString path;
    /// The folder the panel opens in when the field names none (empty: the panel's own choice).
    QString startFolder;
    bool enableTitle = true;

    Qt::Alignment verticalAlignment() const { return m_verticalAlignment; }
    /// Centred rows align their stack on the centre and never show the filler.
    void setVerticalAlignment(Qt::Alignment alignment);

    /// The text shown for `path`: for input and output folders with an existing base folder, a
    /// path under the base is shown relative to it; any other path is shown whole.
    QString displayPath(const QString &path) const;
    void refreshPathLabel();
    void updatePathState();

    /// Opens the field's panel; a confirmed choice becomes the row's path.
    void selectFolderAction();
    /// Shows the path in the file manager, or warns when nothing is there any more.
    void goToPathAction();

private:
    /// The path on disk the row stands for.
    QString targetPath() const;

    QLabel *m_titleLabel;
    QLabel *m_pathLabel;
    QPushButton *m_folderButton;
    QPushButton *m_goButton;
    QWidget *m_fillView;
    QBoxLayout *m_rightStackView;
    QBoxLayout *m_stackView;
    std::optional<FormPathField> m_field;
    Qt::Alignment m_verticalAlignment = Qt::AlignTop;
};

/// A path row for one localization folder, with a delete button.
class LocalizePathView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit LocalizePathView(QWidget *parent = nullptr);

    FormPathView *folderView() const { return m_folderView; }
    QPushButton *deleteButton() const { return m_deleteButton; }

    bool enableDelete = true;
    std::function<void(const QUrl &url, const QString &path)> onFolder;
    std::function<void()> onDelete;

    /// Removes the row from its list, then calls `onDelete`.
    void deleteAction();

private:
    FormPathView *m_folderView;
    QPushButton *m_deleteButton;
};

/// An editable list of localization folder rows with a plus button. `inputs` fills the list on
/// reloadInputs() and is never rewritten by the rows: read the current list through pathViews().
class LocalizePathsView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit LocalizePathsView(QWidget *parent = nullptr);

    QPushButton *plusButton() const { return m_plusButton; }
    QBoxLayout *inputStackView() const { return m_inputStackView; }
    QLabel *titleLabel() const { return m_titleLabel; }

    std::function<void()> helpAction;
    /// Called when a row is added or removed, or a row's folder chosen.
    std::function<void()> onChange;
    QStringList inputs;

    /// The folder every row's panel opens in, now and for rows added later.
    void setStartFolder(const QString &folder);

    /// Replaces every row with one row per entry of `inputs`, in order.
    void reloadInputs();
    /// Appends one row, holding `path` as given when there is one.
    void addInput(const std::optional<QString> &path = std::nullopt);
    /// The rows, top to bottom.
    QList<LocalizePathView *> pathViews() const;

    void plusAction();

private:
    QPushButton *m_plusButton;
    QBoxLayout *m_inputStackView;
    QLabel *m_titleLabel;
    QString m_startFolder;
};

} // namespace varnolt
