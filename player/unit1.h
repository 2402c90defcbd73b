// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/windowdescription.h"

#include <QWidget>
#include <functional>
#include <memory>

class CdAudioPlayer;
class CdDrive;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QPushButton;
class QTimer;
class TImage;
class TLabel;

// The player window: the background picture, the title line, the readout, the five command
// icons with their labels, and the "Quit" and "About" buttons. Built from its window
// description; the application owns it.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // Opens the CD audio device named by BROLT_CD_DEVICE (empty: the system's default drive).
    // Raises EMCIDeviceError when the device cannot be opened, EOutOfResources when no timer
    // can be had; the window is then never shown.
    TForm1();
    // With another drive behind the CD audio device's interface: a scripted one in tests.
    explicit TForm1(std::unique_ptr<CdDrive> drive);
    ~TForm1() override;

    TImage* Image1 = nullptr;
    CdAudioPlayer* MediaPlayer1 = nullptr;
    TImage* Image2 = nullptr;
    TImage* Image3 = nullptr;
    TImage* Image4 = nullptr;
    TImage* Image5 = nullptr;
    TImage* Image6 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    QPushButton* Button2 = nullptr;
    TLabel* Label8 = nullptr;
    TLabel* Label9 = nullptr;
    QTimer* Timer1 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label11 = nullptr;
    QPushButton* Button3 = nullptr;

    // The layout this window is built from.
    WindowDescription description();

    // The handlers, bound to their controls by the window description.
    void Image2Click(QObject* Sender);
    void Image3Click(QObject* Sender);
    void Image4Click(QObject* Sender);
    void Image5Click(QObject* Sender);
    void Image6Click(QObject* Sender);
    void Label2Click(QObject* Sender);
    void Label3Click(QObject* Sender);
    void Label4Click(QObject* Sender);
    void Label5Click(QObject* Sender);
    void Label6Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Timer1Timer(QObject* Sender);

    // Puts in the disc `address` names (a path, or a file:// or cdda:// address) and plays it
    // from its start; `done` then gets an empty text. One that
    // names no disc the device can open gets why, and the disc in use stays.
    void openDisc(
        const QString& address,
        std::function<void(const QString& error)> done = [](const QString&) {});
    // Shows the window, restored and in front; `activationToken` is the desktop's leave to take
    // the focus, when the request came with one.
    void comeToFront(const QString& activationToken = QString());

protected:
    // A .cue or .toc dropped from the file manager opens as a disc; of several, the first.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static QString droppedDisc(const QMimeData* data);

    std::unique_ptr<CdDrive> m_drive; // until the device is made with it
};

extern TForm1* Form1;
