#pragma once

#include "uikit/forms/formtypes.h"

#include <QIcon>
#include <QPointer>
#include <QToolButton>

#include <functional>

class QAction;
class QMenu;

namespace varnolt {

/// One entry of a form menu.
struct MenuItem {
    QString title;
    QString identifier;
    QIcon image = {};
    bool isSepartor = false;
    bool isIgnoredItem = false; ///< gets no action: choosing it never reaches the caller
    int indentationLevel = 0;
    bool isEnable = true;
};

/// What a form menu is built from. The items' action runs in `target`'s context, so it ends with
/// the target; without a target it ends with the button.
struct FormMenuParams {
    QPointer<QObject> target;
    std::function<void(const QString &identifier)> action;
    FormMenuType type = FormMenuType::mainLang;
    QList<MenuItem> menuItems;
};

/// A target that decides, each time an auto-enabling menu opens, which of its items are enabled.
class MenuItemValidation {
public:
    virtual ~MenuItemValidation() = default;
    virtual bool validateMenuItem(const QAction *item) const = 0;
};

/// A button showing a menu of identified items, like a desktop pop-up button. In pop-up mode it
/// shows the selected item on its face and choosing an item selects it; in pull-down mode it
/// shows the first item on its face (that item is the title and is not listed) and several
/// items may be checked. Items are checkable actions whose data is their identifier.
class PopUpButton : public QToolButton {
    Q_OBJECT

public:
    explicit PopUpButton(QWidget *parent = nullptr);

    bool pullsDown() const { return m_pullsDown; }
    void setPullsDown(bool pullsDown);

    /// Replaces the menu whole with one built from `params`.
    void setMenu(const FormMenuParams &params);
    /// The refresh by identifier of every item (see the form menu row).
    void update(const QStringList &selectedIdentifiers, const QStringList &enabledIdentifiers,
                const QStringList &disabledIdentifiers, const QList<MenuItem> &menuItems);

    /// The menu's entries, separators included, in order.
    QList<QAction *> items() const;
    /// The first item with `identifier`, or null.
    QAction *item(const QString &identifier) const;
    static QString identifier(const QAction *item);
    static QString title(const QAction *item);
    static void setTitle(QAction *item, const QString &title);

    QAction *selectedItem() const { return m_selected; }
    QString selectedIdentifier() const { return identifier(m_selected); }
    void selectItem(QAction *item);

private:
    void choose(QAction *item);
    void validateItems();
    void refreshFace();

    bool m_pullsDown = false;
    bool m_autoenables = false;
    QPointer<QObject> m_target;
    QPointer<QAction> m_selected;
};

} // namespace varnolt
