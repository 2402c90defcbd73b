// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QPointer>
#include <memory>

class MprisService;
class TForm1;
class TForm2;
class TerminationSignals;

// The application object: title, program icon, the two windows it owns, the event loop and the
// exit clean-up. Its title is the caption of every error box of the running program.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    // Must run before the application object exists: the player window scales itself to the
    // screen, so Qt's own scaling stays off.
    static void prepareEnvironment();

    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void setTitle(const QString& title);
    QString Title() const { return m_title; }

    // Creates the player window, then the information window. Raises what their construction
    // raises; the window variable of a failed window is emptied.
    void CreateForms();

    // Presses PLAY once the event loop runs: a disc named on the command line plays from its
    // start (one still being read, as soon as it has been).
    void playOnStart();

    // Runs the event loop, then the exit clean-up. Returns the exit code.
    int Run();

    // Hides the windows, leaves the session bus (its names and the suspend hold go), and destroys
    // the windows, the information window first.
    void cleanup();

protected:
    // Shows the boxes of errors that escaped a handler, under the title.
    void customEvent(QEvent* event) override;

private:
    QString m_title;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    TerminationSignals* m_terminationSignals = nullptr;
    QPointer<MprisService> m_mpris; // the player window's child
};
