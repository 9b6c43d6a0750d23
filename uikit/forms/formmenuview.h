#pragma once

#include "uikit/forms/popupbutton.h"
#include "uikit/nibloadable.h"

#include <optional>

class QLabel;
class QProgressBar;

namespace varnolt {

/// A form row: a title and a pop-up button whose menu is built from the row's params.
class FormMenuView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FormMenuView(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    PopUpButton *menuButton() const { return m_menuButton; }
    QProgressBar *indicator() const { return m_indicator; }

    const std::optional<FormMenuParams> &params() const { return m_params; }
    /// Titles the row from the type and rebuilds the menu from scratch (earlier states are lost).
    void setParams(const FormMenuParams &params);

    bool isMultiSelection() const { return m_isMultiSelection; }
    /// The width of the title column.
    int titleWidth() const;

    bool canEditing = true;
    bool isLoading = false;

    /// The refresh by identifier; nothing happens while the button has no menu.
    void update(const QStringList &selectedIdentifiers, const QStringList &enabledIdentifiers,
                const QStringList &disabledIdentifiers, const QList<MenuItem> &menuItems);
    /// Checks and selects the listed items and unchecks the others; an empty list unchecks every
    /// item and changes no selection.
    void select(const QStringList &identifiers);

private:
    QLabel *m_titleLabel;
    PopUpButton *m_menuButton;
    QProgressBar *m_indicator;
    std::optional<FormMenuParams> m_params;
    bool m_isMultiSelection = false;
};

} // namespace varnolt
