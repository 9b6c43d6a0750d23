/*
 * Builds a modal message box from an alert configuration and reports the chosen button to a
 * callback. Alert::show resolves the field to a configuration, either the caller's own or a shared
 * preset, fills an AlertBox from it, runs it, then hands chosen() to the completion. The box pairs
 * each answer button with its kind in one list, which serves both the key handling and the final
 * answer. The image and the help button are fitted into QMessageBox's own grid, which is found
 * through Qt's internal object names, so the order of the set-up steps matters.
 */
#include "uikit/alert.h"

#include "text/uitext.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>

namespace varnolt {

namespace {

constexpr qreal maximumImageWidth = 500;

AlertConfiguation presetConfiguration(QStringView message, QStringView informative, QList<AlertButton> buttons)
{
    AlertConfiguation configuration;
    configuration.message = UIText::text(message);
    configuration.informativeText = UIText::text(informative);
    configuration.style = AlertStyle::warning;
    configuration.buttons = std::move(buttons);
    return configuration;
}

const AlertConfiguation &preset(AlertField::Preset which)
{
    // Each case has its own static, so asking for one preset builds nothing for the other two. The
    // returned reference stays valid after the field that asked for it is gone.
    switch (which) {
    case AlertField::Preset::delete_: {
        static const AlertConfiguation configuration = presetConfiguration(
            u"message_delete_confirm", u"message_delete_can_not_rollback", {AlertButton::delete_, AlertButton::cancel});
        return configuration;
    }
    case AlertField::Preset::keyToSourceLang: {
        static const AlertConfiguation configuration = presetConfiguration(
            u"fill_value_in_key_to_lang_title", u"fill_value_in_key_to_lang_desc", {AlertButton::ok, AlertButton::cancel});
        return configuration;
    }
    case AlertField::Preset::clearColumn: {
        static const AlertConfiguation configuration =
            presetConfiguration(u"clear_column_title", u"clear_column_desc", {AlertButton::ok, AlertButton::cancel});
        return configuration;
    }
    }
    // A new Preset needs its own case above: getting here is undefined behaviour, not an error
    // that is reported.
    Q_UNREACHABLE();
}

/// Whether `key` is the key equivalent of `button`. The Mac's Delete key is Backspace here.
bool isKeyEquivalent(AlertButton button, int key)
{
    switch (button) {
    case AlertButton::delete_: return key == Qt::Key_Backspace || key == Qt::Key_Delete;
    case AlertButton::cancel: return key == Qt::Key_Escape;
    case AlertButton::ok:
    // Qt reports the main key as Return and the keypad key as Enter, so both are accepted.
    case AlertButton::gotIt: return key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    return false;
}

// The role tells QMessageBox how to place and treat the button. The answer given to the caller
// does not depend on it: chosen() compares button pointers.
QMessageBox::ButtonRole roleOf(AlertButton button)
{
    switch (button) {
    case AlertButton::delete_: return QMessageBox::DestructiveRole;
    case AlertButton::cancel: return QMessageBox::RejectRole;
    case AlertButton::ok:
    case AlertButton::gotIt: return QMessageBox::AcceptRole;
    }
    return QMessageBox::AcceptRole;
}

QMessageBox::Icon iconOf(AlertStyle style)
{
    switch (style) {
    case AlertStyle::warning: return QMessageBox::Warning;
    case AlertStyle::informational: return QMessageBox::Information;
    case AlertStyle::critical: return QMessageBox::Critical;
    }
    return QMessageBox::Warning;
}

/// A message box whose buttons answer only their own keys: no button is a Return default, so
/// Return never confirms a deletion.
class AlertBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    void addKind(AlertButton kind)
    {
        QPushButton *button = addButton(alertButtonTitle(kind), roleOf(kind));
        // In a dialog, an auto-default button becomes the default when it gets the focus, and
        // Return would then press it. Both flags have to be off for Return to reach only `ok` and
        // `gotIt`.
        button->setAutoDefault(false);
        button->setDefault(false);
        m_kinds.append({button, kind});
        // Only the first `cancel` becomes the escape button; a second one would leave it as it is.
        if (kind == AlertButton::cancel && !escapeButton())
            setEscapeButton(button);
    }

    /// A help button beside the answers, not one of them: it never closes the box. The program
    /// has no help book for it to open.
    void addHelpButton()
    {
        auto *grid = qobject_cast<QGridLayout *>(layout());
        auto *buttons = findChild<QWidget *>(QStringLiteral("qt_msgbox_buttonbox"));
        // An index of -1 stands for a missing grid, a missing button row or a row that is not in
        // the grid. In each case the box simply goes without the help button.
        const int index = grid && buttons ? grid->indexOf(buttons) : -1;
        if (index < 0)
            return;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // Created as a plain child, not through addButton, so QMessageBox does not count it among
        // its buttons and m_kinds has no entry for it.
        auto *help = new QPushButton(QStringLiteral("?"), this);
        help->setObjectName(QStringLiteral("helpButton"));
        help->setAutoDefault(false);
        help->setFixedWidth(help->sizeHint().height());
        // Shares the row of the button box, at the left edge. The position is read from the grid
        // just before, so this has to run after addAccessory has moved that row.
        grid->addWidget(help, row, 0, rowSpan, 1, Qt::AlignLeft);
    }

    /// The kind of the button the user chose; `cancel` when the box closed without one.
    AlertButton chosen() const
    {
        for (const auto &[button, kind] : m_kinds) {
            // While nothing has been clicked, clickedButton() is null and matches no entry, so the
            // loop falls through.
            if (button == clickedButton())
                return kind;
        }
        return AlertButton::cancel;
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        // The box may have made a button the default while it was shown.
        for (const auto &entry : m_kinds) {
            entry.first->setDefault(false);
            entry.first->setAutoDefault(false);
        }
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        const bool handled = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape
                             || key == Qt::Key_Backspace || key == Qt::Key_Delete;
        // Keypad Enter carries KeypadModifier, which is masked out so that it counts as a bare
        // key. Any other modifier, as in Ctrl+Return, sends the event to the base class.
        if (!handled || (event->modifiers() & ~Qt::KeypadModifier)) {
            QMessageBox::keyPressEvent(event);
            return;
        }
        // Accepted before a match is looked for, so a key without a button stops here and reaches
        // neither QDialog's own handling nor the parent. Return in a box with `delete_` and
        // `cancel` ends this way.
        event->accept();
        for (const auto &[button, kind] : m_kinds) {
            if (isKeyEquivalent(kind, key)) {
                button->click();
                // One key press clicks one button at most. If a box has both `ok` and `gotIt`,
                // Return picks the one added first.
                return;
            }
        }
        // Escape in a box without `cancel` and the other keys without a button do nothing.
    }

private:
    // In the order the buttons were added. The pointers do not own: the buttons belong to the box.
    QList<std::pair<QPushButton *, AlertButton>> m_kinds;
};

void addAccessory(QMessageBox &box, const QPixmap &image)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    auto *view = new QLabel(&box);
    view->setObjectName(QStringLiteral("accessoryView"));
    // The device-independent size is used, so a 1000 by 600 pixel image with a pixel ratio of 2
    // counts as 500 by 300 and is not shrunk further. The label then stretches the pixmap to this
    // fixed size.
    view->setFixedSize(Alert::accessorySize(image.deviceIndependentSize()));
    view->setScaledContents(true);
    view->setPixmap(image);
    // The accessory goes between the texts and the buttons: the button row moves down one.
    auto *buttons = box.findChild<QWidget *>(QStringLiteral("qt_msgbox_buttonbox"));
    const int index = buttons ? grid->indexOf(buttons) : -1;
    if (index < 0) {
        // Without a known button row the image still appears, in a new last row across all
        // columns.
        grid->addWidget(view, grid->rowCount(), 0, 1, grid->columnCount());
        return;
    }
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // Only takes the button row out of its cell; the widget lives on and is added again below.
    // With the buttons in row 3, the image goes to row 3 and the buttons to row 4, keeping their
    // column and spans.
    grid->removeWidget(buttons);
    // With an icon showing, QMessageBox puts its texts in column 2, so the image lines up under
    // them. Each AlertStyle has an icon.
    grid->addWidget(view, row, 2, 1, 1, Qt::AlignLeft);
    grid->addWidget(buttons, row + 1, column, rowSpan, columnSpan);
}

} // namespace

QString alertButtonTitle(AlertButton button)
{
    switch (button) {
    case AlertButton::delete_: return UIText::text(u"delete");
    case AlertButton::cancel: return UIText::text(u"cancel");
    case AlertButton::ok: return UIText::text(u"ok");
    case AlertButton::gotIt: return UIText::text(u"got_it");
    }
    return {};
}

const AlertConfiguation &AlertField::configuration() const
{
    // This reference points into the field itself, so it is valid only as long as the field lives,
    // unlike a preset's.
    if (const auto *custom = std::get_if<AlertConfiguation>(&m_value))
        return *custom;
    return preset(std::get<Preset>(m_value));
}

QSize Alert::accessorySize(QSizeF size)
{
    // Keeps the division below from dividing by zero and gives empty or invalid sizes a 0 by 0
    // result.
    if (size.width() <= 0 || size.height() <= 0)
        return QSize(0, 0);
    // The height is scaled by the same factor as the width: 1000 by 600 becomes 500 by 300, while
    // 300 by 200 stays as it is because its width is under the limit.
    const qreal width = std::min(size.width(), maximumImageWidth);
    return QSize(qRound(width), qRound(size.height() * width / size.width()));
}

void Alert::show(const AlertField &field, const std::function<void(AlertButton)> &completion, QWidget *parent)
{
    const AlertConfiguation &configuration = field.configuration();
    AlertBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(configuration.message);
    box.setInformativeText(configuration.informativeText);
    box.setIcon(iconOf(configuration.style));
    if (configuration.showsSuppressionButton)
        box.setCheckBox(new QCheckBox(UIText::text(u"alert_suppression")));
    // Short texts wrap at a comfortable width instead of the box's narrowest.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setMinimumWidth(260);
    // QMessageBox builds its grid anew when the informative text, icon or check box is set, which
    // would discard the changed rows. The image therefore goes in after all of those.
    if (!configuration.image.isNull())
        addAccessory(box, configuration.image);

    // The fallback has to be added here. QMessageBox would supply an OK button of its own for an
    // empty box, but m_kinds would not know it and chosen() would answer `cancel`.
    const QList<AlertButton> buttons = configuration.buttons.isEmpty() ? QList{AlertButton::ok} : configuration.buttons;
    for (AlertButton button : buttons)
        box.addKind(button);
    if (configuration.showHelp)
        box.addHelpButton();

    // Runs a nested event loop and returns once the box has closed, so other events are handled
    // while this call waits. The box still exists afterwards, which chosen() needs. An empty
    // completion is skipped because calling it would throw.
    box.exec();
    if (completion)
        completion(box.chosen());
}

} // namespace varnolt
