// The floor for start-up time and memory: a Qt 6 Widgets window of the player's size with
// nothing in it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(334, 265);
    window.show();
    return app.exec();
}
