// A program that shows the shared toast over a window kept for the whole run, replaces it (the
// first layer then waits off screen for the next dismissal) and ends with both layers still
// there: it must end cleanly.
#include "uikit/toast/toast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A window that outlives the application object, as a window kept for the whole run does.
    static QWidget *kept = new QWidget;
    QWidget &window = *kept;
    window.resize(480, 320);
    window.show();
    varnolt::Toast &toast = varnolt::Toast::shared();
    toast.show(varnolt::ToastKind::info, &window, QStringLiteral("First"), {}, 30);
    toast.show(varnolt::ToastKind::success, &window, QStringLiteral("Second"), {}, 30);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Both layers are still listed, the first of them without a parent.
    return toast.toastViews().size() == 2 ? 0 : 3;
}
