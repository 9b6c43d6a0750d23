#include "formats/fileiofactory.h"
#include "uikit/kitservices.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.quorvane.varnolt"));
    QApplication::setApplicationName(QStringLiteral("Varnolt"));

    // Projects find their readers and writers through the one factory of the formats layer.
    varnolt::installFormatsFileIOFactory();
    // Errors of the model (a failed save or scan) reach the user as bezel toasts.
    varnolt::KitServices::install();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Varnolt"));
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
