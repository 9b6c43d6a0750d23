#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.quorvane.varnolt"));
    QApplication::setApplicationName(QStringLiteral("Varnolt"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Varnolt"));
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
