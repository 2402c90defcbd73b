// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/unit1.h"

#include "base/handlererror.h"
#include "info/unit2.h"
#include "player/cd_audio/cdaudioplayer.h"
#include "player/cd_audio/common/tmsf.h"
#include "player/cd_audio/drive/cddrive.h"
#include "player/cd_audio/emcideviceerror.h"
#include "player/discargument.h"
#include "skin/timage.h"
#include "skin/tlabel.h"
#include "skin/windowbuilder.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

// Ties clicks, a one-second timer and dropped files to a single CD audio device. description()
// lists the controls, each with the member it is stored in and, where it has one, its handler; the
// constructor gives that list to WindowBuilder, and the handlers then work through the stored
// pointers, so they need a finished build. Typed addresses and drops share openDisc(), which
// reports through a callback, not by throwing EMCIDeviceError. Form1 points at the window from the
// start of its construction until it is destroyed or fails to build.
TForm1* Form1 = nullptr;

// Only describes the window: the lambdas stored here run later, so calling this does not use up
// m_drive.
WindowDescription TForm1::description()
{
    using K = ControlKind;
    WindowDescription d;
    d.window.title = QStringLiteral("Temra Sound");
    d.window.clientSize = {334, 265};
    d.window.position = {465, 142};
    d.window.font = windowFont();
    d.window.background = Colour::system(QPalette::Button);
    d.window.buttons = {.minimise = true, .maximise = false};
    d.window.visible = true;

    const auto corner = PicturePlacement::Corner;
    const QString none;

    ControlDescription player;
    player.name = QStringLiteral("MediaPlayer1");
    player.kind = K::Component;
    player.box = {0, 40, 253, 30}; // never shown
    player.tabOrder = 0;
    player.store = into(MediaPlayer1);
    // Captures nothing and reaches the drive through the window it is given, which must therefore
    // be a TForm1. The move leaves m_drive null, since the device now owns the drive; with no
    // drive supplied, the device is made without one.
    player.create = [](QWidget* window) -> QObject* {
        std::unique_ptr<CdDrive>& drive = static_cast<TForm1*>(window)->m_drive;
        auto* device =
            drive ? new CdAudioPlayer(std::move(drive), window) : new CdAudioPlayer(window);
        device->setDeviceName(qEnvironmentVariable("BROLT_CD_DEVICE"));
        return device;
    };
    // Opening is kept apart from creation, so the device name set in create is in place before
    // Open() runs.
    player.loaded = [](QObject* device) { static_cast<CdAudioPlayer*>(device)->Open(); };

    ControlDescription timer;
    timer.name = QStringLiteral("Timer1");
    timer.kind = K::Timer;
    timer.interval = 1000;
    timer.handler = &TForm1::Timer1Timer;
    timer.store = into(Timer1);

    // clang-format off
    d.controls = {
        pictureEntry("Image1", {-72, 0, 449, 265}, ":/assets/background.bmp", PicturePlacement::Centred, nullptr, none, into(Image1)),
        pictureEntry("Image2", {24, 184, 33, 41}, ":/assets/icon-play.ico", corner, &TForm1::Image2Click, "PLAY", into(Image2)),
        pictureEntry("Image3", {80, 184, 33, 41}, ":/assets/icon-paws.ico", corner, &TForm1::Image3Click, "PAWS", into(Image3)),
        pictureEntry("Image4", {136, 184, 33, 33}, ":/assets/icon-stop.ico", corner, &TForm1::Image4Click, "STOP", into(Image4)),
        pictureEntry("Image5", {200, 184, 33, 33}, ":/assets/icon-prev.ico", corner, &TForm1::Image5Click, "PREV", into(Image5)),
        pictureEntry("Image6", {264, 184, 33, 33}, ":/assets/icon-next.ico", corner, &TForm1::Image6Click, "NEXT", into(Image6)),
        labelEntry("Label2", {24, 216, 32, 13}, "PLAY", boldSansSerif(11, clLime), &TForm1::Label2Click, into(Label2)),
        labelEntry("Label3", {80, 216, 37, 13}, "PAWS", boldSansSerif(11, clYellow), &TForm1::Label3Click, into(Label3)),
        labelEntry("Label4", {136, 216, 34, 13}, "STOP", boldSansSerif(11, clRed), &TForm1::Label4Click, into(Label4)),
        labelEntry("Label5", {200, 216, 34, 13}, "PREV", boldSansSerif(11, clBlue), &TForm1::Label5Click, into(Label5)),
        labelEntry("Label6", {264, 216, 34, 13}, "NEXT", boldSansSerif(11, clAqua), &TForm1::Label6Click, into(Label6)),
        labelEntry("Label7", {8, 8, 274, 32}, "Temra's Brolt Player (CD)",
              FontDescription{"Short Hand", 27, true, clWhite}, nullptr, into(Label7)),
        labelEntry("Label8", {8, 72, 117, 20}, "Track Number:", boldSansSerif(16, clLime), nullptr, into(Label8)),
        labelEntry("Label9", {8, 104, 93, 20}, "Track Time:", boldSansSerif(16, clLime), nullptr, into(Label9)),
        labelEntry("Label10", {128, 72, 13, 20}, "--", boldSansSerif(16, clRed), nullptr, into(Label10)),
        labelEntry("Label11", {104, 104, 30, 20}, "--:--", boldSansSerif(16, clRed), nullptr, into(Label11)),
        player,
        buttonEntry("Button2", {288, 0, 49, 17}, "Quit", boldSansSerif(11, clRed), 1, &TForm1::Button2Click, into(Button2)),
        buttonEntry("Button3", {136, 240, 75, 17}, "About", std::nullopt, 2, &TForm1::Button3Click, into(Button3)),
        timer,
    };
    // clang-format on
    return d;
}

TForm1::TForm1() : TForm1(nullptr) {}

// The function try block also covers the base and member initialisers. The parameter is moved from
// here on; use m_drive instead.
TForm1::TForm1(std::unique_ptr<CdDrive> drive)
try : m_drive(std::move(drive)) {
    // Set before the build, so that whatever runs during it already finds the window through
    // Form1.
    Form1 = this;
    const WindowDescription layout = description();
    WindowBuilder(this, layout).build();
    setAcceptDrops(true);
    // The readout's tick is the device's look at the drive too: one wake-up a second for both.
    MediaPlayer1->followTick(Timer1);
    if (layout.window.visible)
        show();
} catch (...) {
    // A constructor that throws gets no destructor call, so ~TForm1 cannot clear the pointer. The
    // members are already destroyed here; only the global may be touched.
    Form1 = nullptr;
    throw;
}

TForm1::~TForm1()
{
    // A window made later may have taken over Form1; its pointer must survive this one's end.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::Image2Click(QObject*)
{
    MediaPlayer1->Play();
    // Already running since the window was built; enabling it again leaves its rhythm alone.
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::Image3Click(QObject*)
{
    MediaPlayer1->Pause();
}

void TForm1::Image4Click(QObject*)
{
    MediaPlayer1->Stop();
    MediaPlayer1->Rewind();
}

void TForm1::Image5Click(QObject*)
{
    MediaPlayer1->Previous();
}

void TForm1::Image6Click(QObject*)
{
    MediaPlayer1->Next();
}

// The label and its icon are separate controls with separate handlers, so a change to this command
// belongs in Image2Click too. The same holds for the other four pairs.
void TForm1::Label2Click(QObject*)
{
    MediaPlayer1->Play();
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::Label3Click(QObject*)
{
    MediaPlayer1->Pause();
}

void TForm1::Label4Click(QObject*)
{
    MediaPlayer1->Stop();
    MediaPlayer1->Rewind();
}

void TForm1::Label5Click(QObject*)
{
    MediaPlayer1->Previous();
}

void TForm1::Label6Click(QObject*)
{
    MediaPlayer1->Next();
}

void TForm1::Button2Click(QObject*)
{
    // The window closes last, once the device has been stopped, rewound and closed.
    MediaPlayer1->Stop();
    MediaPlayer1->Rewind();
    MediaPlayer1->Close();
    Form1->close();
}

void TForm1::Button3Click(QObject*)
{
    // Does nothing to a window already shown, and restores one minimised on its own.
    Form2->setVisible(true);
}

void TForm1::Timer1Timer(QObject*)
{
    // Position() packs track, minutes and seconds into one value, which fromValue() takes apart.
    // The precision in "%.2d" pads with zeros: track 3 at 1 minute 5 seconds shows as "03" and
    // "01:05".
    const Tmsf position = Tmsf::fromValue(MediaPlayer1->Position());
    Label10->setCaption(QString::asprintf("%.2d", position.track));
    Label11->setCaption(QString::asprintf("%.2d:%.2d", position.minutes, position.seconds));
}

void TForm1::openDisc(const QString& address, std::function<void(const QString& error)> done)
{
    QString deviceName;
    try {
        // A bad address is reported through done before this method returns, and MediaPlayer1 is
        // never asked to change discs. Exceptions of other types pass to the caller.
        deviceName = DiscArgument::deviceName(address);
    } catch (const EMCIDeviceError& error) {
        done(error.message());
        return;
    }
    // What the device says of a disc it cannot open does not always name it.
    MediaPlayer1->changeDisc(deviceName,
                             [deviceName, done = std::move(done)](const QString& error) {
                                 // Empty text means success and goes through unchanged. For a
                                 // device name "/a/b.cue", the error "No disc" becomes "/a/b.cue:
                                 // No disc". The two-argument arg() fills both places in one pass,
                                 // so a "%2" inside a file name is not mistaken for a place
                                 // marker.
                                 done(error.isEmpty() || error.contains(deviceName)
                                          ? error
                                          : QStringLiteral("%1: %2").arg(deviceName, error));
                             });
}

void TForm1::comeToFront(const QString& activationToken)
{
    // Wayland lets a window take the focus only with a token the desktop gave for it; Qt takes
    // one from the environment at the next activation.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    setVisible(true);
    // Clears just the minimised flag, so a window that was also maximised or full screen keeps
    // that state.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // raise() changes the stacking order and activateWindow() asks for the focus; the token must
    // be in the environment before the latter.
    raise();
    activateWindow();
}

// Both drag handlers ask this one test, so a drag is accepted on entry by the same rule that the
// drop follows. Empty means there is nothing to open.
QString TForm1::droppedDisc(const QMimeData* data)
{
    if (!data->hasUrls() || data->urls().isEmpty())
        return {};
    // Copied by value, because urls() returns a temporary list that is gone after this statement.
    const QUrl first = data->urls().constFirst();
    if (!first.isLocalFile() || !DiscArgument::namesDiscImage(first.path()))
        return {};
    return first.toString(QUrl::FullyEncoded);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // Left unaccepted, the drag gets no drop event here.
    if (!droppedDisc(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString disc = droppedDisc(event->mimeData());
    if (disc.isEmpty())
        return;
    event->acceptProposedAction();
    // Refused, it is said as a command's error is, and the disc in use stays.
    openDisc(disc, [](const QString& error) {
        // The callback receives text, so a failure is turned back into an exception inside
        // HandlerError::run; empty text means the disc went in and nothing is raised.
        if (!error.isEmpty())
            HandlerError::run([&] { throw EMCIDeviceError(error); });
    });
}
