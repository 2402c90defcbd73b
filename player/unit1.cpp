#include "player/unit1.h"

#include "info/unit2.h"
#include "player/cd_audio/cdaudioplayer.h"
#include "player/timage.h"
#include "player/tlabel.h"
#include "player/windowbuilder.h"

#include <QPushButton>
#include <QTimer>

TForm1* Form1 = nullptr;

namespace {

FontDescription sansSerif(int pixelSize, Colour colour)
{
    return {QStringLiteral("MS Sans Serif"), pixelSize, true, colour, Charset::Default};
}

const Colour clLime = Colour::fixed(0, 255, 0);
const Colour clYellow = Colour::fixed(255, 255, 0);
const Colour clRed = Colour::fixed(255, 0, 0);
const Colour clBlue = Colour::fixed(0, 0, 255);
const Colour clAqua = Colour::fixed(0, 255, 255);
const Colour clWhite = Colour::fixed(255, 255, 255);

} // namespace

WindowDescription TForm1::description()
{
    using K = ControlKind;
    WindowDescription d;
    d.window.title = QStringLiteral("Temra Sound");
    d.window.clientSize = {334, 265};
    d.window.position = {465, 142};
    d.window.font = {QStringLiteral("MS Sans Serif"), 11, false,
                     Colour::system(QPalette::WindowText), Charset::Default};
    d.window.background = Colour::system(QPalette::Button);
    d.window.buttons = {.minimise = true, .maximise = false};
    d.window.visible = true;

    auto picture = [](QString name, QRect box, QString resource, PicturePlacement placement,
                      QString handler, QString accessibleName,
                      std::function<void(QObject*)> store) {
        ControlDescription c;
        c.name = name;
        c.kind = K::Picture;
        c.box = box;
        c.picture = resource;
        c.placement = placement;
        c.handler = handler;
        c.accessibleName = accessibleName;
        c.store = std::move(store);
        return c;
    };
    auto label = [](QString name, QRect box, QString caption, FontDescription font, QString handler,
                    std::function<void(QObject*)> store) {
        ControlDescription c;
        c.name = name;
        c.kind = K::Label;
        c.box = box;
        c.caption = caption;
        c.font = font;
        c.handler = handler;
        c.store = std::move(store);
        return c;
    };
    auto button = [](QString name, QRect box, QString caption, std::optional<FontDescription> font,
                     int tabOrder, QString handler, std::function<void(QObject*)> store) {
        ControlDescription c;
        c.name = name;
        c.kind = K::PushButton;
        c.box = box;
        c.caption = caption;
        c.font = font;
        c.tabOrder = tabOrder;
        c.handler = handler;
        c.store = std::move(store);
        return c;
    };
    const auto corner = PicturePlacement::Corner;
    const QString none;

    ControlDescription player;
    player.name = QStringLiteral("MediaPlayer1");
    player.kind = K::Component;
    player.box = {0, 40, 253, 30}; // never shown
    player.tabOrder = 0;
    player.store = into(MediaPlayer1);
    player.create = [](QWidget* window) {
        auto* device = new CdAudioPlayer(window);
        device->setDeviceName(qEnvironmentVariable("BROLT_CD_DEVICE"));
        return device;
    };
    player.loaded = [](QObject* device) { static_cast<CdAudioPlayer*>(device)->Open(); };

    ControlDescription timer;
    timer.name = QStringLiteral("Timer1");
    timer.kind = K::Timer;
    timer.interval = 1000;
    timer.handler = QStringLiteral("Timer1Timer");
    timer.store = into(Timer1);

    // clang-format off
    d.controls = {
        picture("Image1", {-72, 0, 449, 265}, ":/assets/background.bmp", PicturePlacement::Centred, none, none, into(Image1)),
        picture("Image2", {24, 184, 33, 41}, ":/assets/icon-play.ico", corner, "Image2Click", "PLAY", into(Image2)),
        picture("Image3", {80, 184, 33, 41}, ":/assets/icon-paws.ico", corner, "Image3Click", "PAWS", into(Image3)),
        picture("Image4", {136, 184, 33, 33}, ":/assets/icon-stop.ico", corner, "Image4Click", "STOP", into(Image4)),
        picture("Image5", {200, 184, 33, 33}, ":/assets/icon-prev.ico", corner, "Image5Click", "PREV", into(Image5)),
        picture("Image6", {264, 184, 33, 33}, ":/assets/icon-next.ico", corner, "Image6Click", "NEXT", into(Image6)),
        label("Label2", {24, 216, 32, 13}, "PLAY", sansSerif(11, clLime), "Label2Click", into(Label2)),
        label("Label3", {80, 216, 37, 13}, "PAWS", sansSerif(11, clYellow), "Label3Click", into(Label3)),
        label("Label4", {136, 216, 34, 13}, "STOP", sansSerif(11, clRed), "Label4Click", into(Label4)),
        label("Label5", {200, 216, 34, 13}, "PREV", sansSerif(11, clBlue), "Label5Click", into(Label5)),
        label("Label6", {264, 216, 34, 13}, "NEXT", sansSerif(11, clAqua), "Label6Click", into(Label6)),
        label("Label7", {8, 8, 274, 32}, "Temra's Brolt Player (CD)",
              {"Short Hand", 27, true, clWhite, Charset::Ansi}, none, into(Label7)),
        label("Label8", {8, 72, 117, 20}, "Track Number:", sansSerif(16, clLime), none, into(Label8)),
        label("Label9", {8, 104, 93, 20}, "Track Time:", sansSerif(16, clLime), none, into(Label9)),
        label("Label10", {128, 72, 13, 20}, "--", sansSerif(16, clRed), none, into(Label10)),
        label("Label11", {104, 104, 30, 20}, "--:--", sansSerif(16, clRed), none, into(Label11)),
        player,
        button("Button2", {288, 0, 49, 17}, "Quit", sansSerif(11, clRed), 1, "Button2Click", into(Button2)),
        button("Button3", {136, 240, 75, 17}, "About", std::nullopt, 2, "Button3Click", into(Button3)),
        timer,
    };
    // clang-format on
    return d;
}

TForm1::TForm1()
try {
    Form1 = this;
    const WindowDescription layout = description();
    WindowBuilder(this, layout).build();
    if (layout.window.visible)
        show();
} catch (...) {
    Form1 = nullptr;
    throw;
}

TForm1::~TForm1()
{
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
    MediaPlayer1->Stop();
    MediaPlayer1->Rewind();
    MediaPlayer1->Close();
    Form1->close();
}

void TForm1::Button3Click(QObject*)
{
    if (!Form2->isVisible())
        Form2->setVisible(true);
}

void TForm1::Timer1Timer(QObject*)
{
    const uint32_t position = MediaPlayer1->Position();
    Label10->setCaption(QString::asprintf("%.2d", int(position & 0xFF)));
    Label11->setCaption(
        QString::asprintf("%.2d:%.2d", int((position >> 8) & 0xFF), int((position >> 16) & 0xFF)));
}
