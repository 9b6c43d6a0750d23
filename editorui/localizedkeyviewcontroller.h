#pragma once

#include "core/localizeproject.h"
#include "editor/addkey.h"
#include "editor/appstore.h"
#include "platform/runtime/cancellable.h"
#include "uikit/forms/popupbutton.h"
#include "uikit/nibloadable.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnolt {

class FormMenuView;

/// The add-key form: key, value, comment and module, with its checks and buttons. The key is
/// rewritten as it is typed (lower case, words joined by "_" while Auto Connect is on).
class LocalizeKeyValueView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit LocalizeKeyValueView(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    QLineEdit *keyField() const { return m_keyField; }
    QLineEdit *valueField() const { return m_valueField; }
    QLineEdit *commentField() const { return m_commentField; }
    QLineEdit *moduleField() const { return m_moduleField; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QCheckBox *joinButton() const { return m_joinButton; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *helpButton() const { return m_helpButton; }

    std::function<void(const LocalizeKeyValue &)> addHandler;
    std::function<void()> cancelHandler;
    std::function<std::optional<LocalizeKeyValueAddError>(const LocalizeKeyValue &)> validateHandler;

    void focusFirstEmptyField();
    /// The form's values, or the first failing check shown in the error label.
    std::optional<LocalizeKeyValue> readKeyValue();
    void normalizeKey();
    void updateAddButton();
    /// Empties key, value and comment (the module keeps its text) and the error label.
    void reset();

    void addAction();
    void cancelAction();
    void helpAction();
    void joinCheckAction();

private:
    void applyTexts();
    void showError(LocalizeKeyValueAddError error);

    QLabel *m_titleLabel;
    QLabel *m_keyLabel;
    QLineEdit *m_keyField;
    QLabel *m_valueLabel;
    QLineEdit *m_valueField;
    QLabel *m_commentLabel;
    QLineEdit *m_commentField;
    QLabel *m_moduleLabel;
    QLineEdit *m_moduleField;
    QLabel *m_errorLabel;
    QCheckBox *m_joinButton;
    QPushButton *m_addButton;
    QPushButton *m_cancelButton;
    QPushButton *m_helpButton;
};

/// The add-key panel: a menu of every group of every project (hidden in the sheet) over the form.
/// An added key becomes one row of the selected group, in its source language, through the
/// table's undoable insert when one is installed.
class LocalizedKeyViewController : public QWidget {
    Q_OBJECT

public:
    explicit LocalizedKeyViewController(bool disableMenuView = false, QWidget *parent = nullptr);
    ~LocalizedKeyViewController() override;

    FormMenuView *pathMenuView() const { return m_pathMenuView; }
    LocalizeKeyValueView *keyValueView() const { return m_keyValueView; }
    QLabel *titleLabel() const { return m_titleLabel; }
    const ModuleLocalPtr &stateViewModel() const { return m_stateViewModel; }
    const QList<MenuItem> &menuItems() const { return m_menuItems; }

    bool disableMenuView() const { return m_disableMenuView; }
    /// How the panel closes; without one it closes the window that shows it.
    std::function<void()> onClose;

    void reloadMenuItems(const QList<LocalizeProjectPtr> &projects);
    void updatePathMenu(const QList<MenuItem> &items);
    /// Makes the group with this uuid the target, selecting its project first.
    void selectPath(const QString &identifier);

    std::optional<LocalizeKeyValueAddError> validateKeyValue(const LocalizeKeyValue &keyValue);
    void addKeyValue(const LocalizeKeyValue &keyValue);
    void close();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind(const ModuleLocalPtr &state);

    FormMenuView *m_pathMenuView;
    LocalizeKeyValueView *m_keyValueView;
    QLabel *m_titleLabel;
    bool m_disableMenuView;
    ModuleLocalPtr m_stateViewModel;
    CancellableSet m_bindings;
    QList<MenuItem> m_menuItems;
};

/// Opens the add-key panel as a window-modal sheet over `parent`'s window, its menu hidden: the
/// target is the group open in the editor. The sheet closes itself after an add or on cancel.
QDialog *showAddKeySheet(QWidget *parent);

/// The older, smaller add-key sheet: key, value, comment and module prefix, checked through
/// `validationHandler` and handed to `addStringHandler`. Nothing opens it.
class FileKeyAddViewController : public QDialog {
    Q_OBJECT

public:
    enum class FileKeyAddError { exist, whiteSpace, valueMust };
    static QString message(FileKeyAddError error);

    explicit FileKeyAddViewController(QWidget *parent = nullptr);

    QLineEdit *textFieldKey() const { return m_textFieldKey; }
    QLineEdit *commentField() const { return m_commentField; }
    QLineEdit *valueField() const { return m_valueField; }
    QLineEdit *moduleField() const { return m_moduleField; }
    QCheckBox *joinButton() const { return m_joinButton; }
    QPushButton *addButton() const { return m_addButton; }
    QLabel *errorLabel() const { return m_errorLabel; }

    QString keyValue;
    QString errorValue;
    /// The module prefix used last time, read when the sheet is made.
    const QString moduleKey;

    std::function<void(const QString &key, const QString &value, const QString &comment)> addStringHandler;
    std::function<std::optional<FileKeyAddError>(const QString &key, const QString &value, const QString &comment,
                                                 const QString &module)>
        validationHandler;

    void addStringClicked();
    void joinCheckAction();

private:
    void normalize();

    QLineEdit *m_textFieldKey;
    QLineEdit *m_commentField;
    QLineEdit *m_valueField;
    QLineEdit *m_moduleField;
    QCheckBox *m_joinButton;
    QPushButton *m_addButton;
    QLabel *m_errorLabel;
};

} // namespace varnolt
