/*
 * Lays out error and warning bezels in a grid, one column per sample text, with errors in row 0
 * and warnings in row 1.
 */
#include "gallery.h"

#include "uikit/toast/bezeltoastmessage.h"
#include "uikit/toast/bezeltoastwindow.h"

#include <QGridLayout>
#include <QWidget>

namespace varnolt::gallery {

namespace {

QWidget *bezels()
{
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QStringList texts = sampleTexts();
    for (int column = 0; column < texts.size(); ++column) {
        for (int row = 0; row < 2; ++row) {
            const ToastParameters parameters = row == 0 ? ToastMessage::errorParameters(texts[column])
                                                        : ToastMessage::warningParameters(texts[column]);
            // The bezel's own window, shown inside the page instead of over the screen.
            auto *bezel = new ToastWindow(parameters);
            // Passing Qt::Widget replaces the window flags, so the bezel becomes an ordinary child
            // that the grid owns.
            bezel->setParent(grid, Qt::Widget);
            // With this off, closing a bezel only hides it, and it is deleted together with the
            // grid.
            bezel->setAttribute(Qt::WA_DeleteOnClose, false);
            // The alignment keeps each bezel at its preferred size instead of stretching it over
            // the cell.
            layout->addWidget(bezel, row, column, Qt::AlignLeft | Qt::AlignTop);
        }
    }
    return grid;
}

} // namespace

Section bezelsSection()
{
    return {QStringLiteral("bezels"), QStringLiteral("Error and warning bezels"), bezels};
}

} // namespace varnolt::gallery
