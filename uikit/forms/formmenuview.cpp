/*
 * Drives a titled pop-up row from one set of params. setParams derives the title, the button's
 * mode and a fresh menu from them, while update and select work on the items of the menu that is
 * already there.
 */
#include "uikit/forms/formmenuview.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>

#include <algorithm>

namespace varnolt {

FormMenuView::FormMenuView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
    m_menuButton = outlet<PopUpButton>(QStringLiteral("menuButton"));
    m_indicator = outlet<QProgressBar>(QStringLiteral("indicator"));
}

void FormMenuView::setParams(const FormMenuParams &params)
{
    m_params = params;
    m_titleLabel->setText(title(params.type));
    // The qualifier is needed because the member of the same name hides the free function.
    m_isMultiSelection = varnolt::isMultiSelection(params.type);
    m_menuButton->setPullsDown(m_isMultiSelection);
    // A title longer than the column widens it rather than being cut.
    m_titleLabel->setMinimumWidth(std::max(varnolt::titleWidth(params.type), m_titleLabel->sizeHint().width()));
    m_menuButton->setMenu(params);
}

int FormMenuView::titleWidth() const
{
    // Gives the type's own width even where setParams widened the label for a long title.
    return m_params ? varnolt::titleWidth(m_params->type) : m_titleLabel->minimumWidth();
}

void FormMenuView::update(const QStringList &selectedIdentifiers, const QStringList &enabledIdentifiers,
                          const QStringList &disabledIdentifiers, const QList<MenuItem> &menuItems)
{
    if (!m_menuButton->menu())
        return;
    m_menuButton->update(selectedIdentifiers, enabledIdentifiers, disabledIdentifiers, menuItems);
}

void FormMenuView::select(const QStringList &identifiers)
{
    for (QAction *item : m_menuButton->items()) {
        const QString identifier = PopUpButton::identifier(item);
        // Separators and items without an identifier keep their state.
        if (item->isSeparator() || identifier.isEmpty())
            continue;
        if (identifiers.contains(identifier)) {
            item->setChecked(true);
            // With several matches each is selected in turn, so the last one in menu order is the
            // last passed to selectItem. Identifiers that match no item have no effect.
            m_menuButton->selectItem(item);
        } else {
            item->setChecked(false);
        }
    }
}

} // namespace varnolt
