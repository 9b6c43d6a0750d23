#include "formats/fileiofactory.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.quorvane.varnolt"));
    QApplication::setApplicationName(QStringLiteral("Varnolt"));

    // The one factory of readers and writers, handed to the editor when it is built.
    const auto fileIO = std::make_shared<varnolt::FormatsFileIOFactory>();
    Q_UNUSED(fileIO);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Varnolt"));
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
