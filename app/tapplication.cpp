// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tapplication.h"

#include "app/errordisplay.h"
#include "app/sessioninstance.h"
#include "app/terminationsignals.h"
#include "base/handlererror.h"
#include "info/unit2.h"
#include "mpris/mprisservice.h"
#include "player/unit1.h"
#include "skin/skinaccessibility.h"

#include <QIcon>
#include <QTimer>

namespace {
// Set by the program itself, not by the user: taken back once Qt has read it.
constexpr char ownNoShm[] = "brolt-player";
} // namespace

void TApplication::prepareEnvironment()
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Each repaint through X11's shared memory comes back as a completion event, which wakes Qt's
    // X thread and then the window's: two wake-ups a second for the readout's tick. A window this
    // small is as cheap to send through the socket.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", ownNoShm);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Qt has read it; the programs the player starts (the link opener's browser) get the user's
    // own environment.
    if (qgetenv("QT_XCB_NO_MITSHM") == ownNoShm)
        qunsetenv("QT_XCB_NO_MITSHM");
    // One name for both windows' WM_CLASS and the desktop entry that names the program.
    setApplicationName(QStringLiteral("brolt-player"));
    setDesktopFileName(QStringLiteral("brolt-player"));
    // A missing icon resource leaves Qt's default icon.
    setWindowIcon(QIcon(QStringLiteral(":/assets/mainicon.ico")));
    // Screen readers meet the skinned controls as buttons and text.
    SkinAccessibility::install();

    // Log-off, a hang-up and Ctrl+C end the program at once through the normal clean-up, also
    // from inside an error box (exit() ends every running event loop).
    m_terminationSignals = new TerminationSignals(this);
    connect(m_terminationSignals, &TerminationSignals::received, this, [] { exit(0); });
    connect(this, &QGuiApplication::commitDataRequest, this, [](QSessionManager&) {});
}

TApplication::~TApplication()
{
    cleanup();
}

void TApplication::setTitle(const QString& title)
{
    m_title = title;
}

void TApplication::customEvent(QEvent* event)
{
    if (event->type() == HandlerError::ShowRequest::eventType)
        ErrorDisplay::show(m_title, static_cast<HandlerError::ShowRequest*>(event)->message());
}

template <class Form, class... Args>
static void createForm(std::unique_ptr<Form>& owner, Form*& variable, Args... args)
{
    try {
        owner = std::make_unique<Form>(args...);
    } catch (...) {
        variable = nullptr;
        throw;
    }
}

void TApplication::CreateForms()
{
    createForm(m_form1, Form1);
    createForm(m_form2, Form2, static_cast<QWidget*>(m_form1.get()));
    // Only the player window ends the program when it closes.
    m_form2->setAttribute(Qt::WA_QuitOnClose, false);
    // The desktop's media keys and media controls reach the player window's commands too.
    // MusicBrainz asks every program to name itself, its version and a contact address: the
    // version record's product version and e-mail.
    m_mpris = new MprisService(m_form1.get(), QStringLiteral(BROLT_USER_AGENT));
}

void TApplication::playOnStart()
{
    TForm1* form = m_form1.get();
    QTimer::singleShot(0, form, [form] { HandlerError::run([form] { form->Image2Click(form); }); });
}

int TApplication::Run()
{
    const int exitCode = exec();
    cleanup();
    return exitCode;
}

void TApplication::cleanup()
{
    if (m_form2)
        m_form2->hide();
    if (m_form1)
        m_form1->hide();
    // The desktop hears at once that the player has gone, and the computer may sleep again: the
    // player window's end may wait for a drive that is slow to let go.
    delete m_mpris;
    qDeleteAll(findChildren<SessionInstance*>(Qt::FindDirectChildrenOnly));
    m_form2.reset();
    Form2 = nullptr;
    m_form1.reset();
    Form1 = nullptr;
}
