// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"
#include "app/displaycheck.h"
#include "app/platformarguments.h"
#include "app/sessioninstance.h"
#include "app/startupfailure.h"
#include "app/tapplication.h"
#include "base/exception.h"
#include "player/cd_audio/drive/cuecodepage.h"
#include "player/discargument.h"

#include <QFile>
#include <cstdio>

int main(int argc, char* argv[])
{
    const CommandLine commandLine(argc, argv);
    switch (commandLine.action()) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(CommandLine::helpText()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(qPrintable(CommandLine::versionText()), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "brolt-player: %s (brolt-player --help lists the options)\n",
                     qPrintable(commandLine.error()));
        return 1;
    case CommandLine::Action::Run:
        break;
    }
    if (const QString problem = DisplayCheck::problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "brolt-player: %s\n", qPrintable(problem));
        return 1;
    }
    for (const QString& disc : commandLine.passedOver())
        std::fprintf(stderr, "brolt-player: one disc at a time: %s is not opened\n",
                     qPrintable(disc));
    if (const QString problem = CueCodePage::namedProblem(); !problem.isEmpty())
        std::fprintf(stderr, "brolt-player: %s\n", qPrintable(problem));

    TApplication::prepareEnvironment();
    // The application object gets none of the command line, not even Qt's own options: only the
    // windowing system chosen for this desktop.
    PlatformArguments arguments(argv[0]);
    TApplication Application(arguments.count(), arguments.values());
    Application.setTitle(QStringLiteral("Temra Sound Brolt Player (CD)"));
    const bool discNamed = !commandLine.disc().isEmpty();
    // One player a session: a later start hands its disc to the running one and ends.
    auto* instance = new SessionInstance(&Application);
    if (instance->claim() == SessionInstance::Claim::HeldByAnother) {
        QString error;
        switch (SessionInstance::handOver(
            discNamed ? SessionInstance::addressOf(commandLine.disc()) : QString(), &error)) {
        case SessionInstance::HandOver::Done:
            return 0;
        case SessionInstance::HandOver::Refused:
            std::fprintf(stderr, "brolt-player: %s\n", qPrintable(error));
            return 1;
        case SessionInstance::HandOver::NoAnswer:
            std::fprintf(stderr, "brolt-player: the player already running does not answer; "
                                 "this one plays on its own\n");
            break;
        }
    }
    try {
        // A disc named on the command line wins over BROLT_CD_DEVICE: it becomes the device the
        // player window opens (empty: the system's drive, for a bare cdda://).
        if (discNamed)
            qputenv("BROLT_CD_DEVICE",
                    QFile::encodeName(DiscArgument::deviceName(commandLine.disc())));
        Application.CreateForms();
    } catch (const Exception& error) {
        StartupFailure::show(StartupFailure::boxText(error));
        Application.cleanup();
        return 1;
    }
    if (discNamed)
        Application.playOnStart();
    return Application.Run();
}
