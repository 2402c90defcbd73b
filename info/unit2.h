// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/windowdescription.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class TGoToWeb;
class TImage;
class TLabel;

// The information window: the maker's credits over the background picture, four buttons that
// open web pages, and OK. Built hidden from its window description; the application owns it,
// and it only hides when it is closed. A peer of the player window with no taskbar entry of its
// own: it is minimised and restored along with the player window, and a window minimised on its
// own counts as not shown, so that making it visible brings it back.
class TForm2 : public QWidget
{
    Q_OBJECT

public:
    // Follows `playerWindow` off the screen and back (minimised, restored) when there is one.
    explicit TForm2(QWidget* playerWindow = nullptr);
    ~TForm2() override;

    TImage* Image1 = nullptr;
    TGoToWeb* GoToWeb1 = nullptr;
    QPushButton* Button2 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    QPushButton* Button6 = nullptr;

    // The pages the link buttons open.
    static constexpr const char* MakerGroupPage = "https://zbq-zovozerivador.example/";
    static constexpr const char* MakerPage = "https://zorvik.example/";
    static constexpr const char* TemraRudedaPage = "https://temra-rudeda.example/";
    static constexpr const char* PartnerSite = "cd-friends.example";
    static constexpr const char* PartnerPage = "https://cd-friends.example/";

    // The layout this window is built from.
    WindowDescription description();

    // The handlers, bound to their buttons by the window description.
    void Button1Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void Button5Click(QObject* Sender);
    void Button6Click(QObject* Sender);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void noteFocus(QWidget* now);
    void followPlayerWindow();

    // The button that gets the focus when the window becomes active.
    QPointer<QPushButton> m_focusedButton;
    QMetaObject::Connection m_focusWatch;
    QPointer<QWidget> m_playerWindow;
    bool m_hiddenWithPlayer = false;
};

extern TForm2* Form2;
