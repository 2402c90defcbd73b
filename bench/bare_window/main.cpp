// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for start-up time and memory: a Qt 6 Widgets window of the player's size with
// nothing in it. With --label it shows one line of text, so that the font system's start-up,
// which any window with text pays, can be told apart.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(334, 265);
    if (app.arguments().contains(QStringLiteral("--label")))
        new QLabel(QStringLiteral("00:00"), &window); // owned by the window
    window.show();
    return app.exec();
}
