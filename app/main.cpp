#include "formats/fileiofactory.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.quorvane.varnolt"));
    QApplication::setApplicationName(QStringLiteral("Varnolt"));

    // Projects find their readers and writers through the one factory of the formats layer.
    varnolt::installFormatsFileIOFactory();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Varnolt"));
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
