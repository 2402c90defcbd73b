// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include <QFile>
#include <QSet>

namespace {

// Qt's own command-line options (QGuiApplication's and QApplication's), with a value or
// without: a session manager restarts a Qt program with some of them (-session, -name).
const QSet<QString>& qtOptionsWithValue()
{
    // Names are matched with their single dash and without any =value, so --platform is not found
    // here and ends as an unknown option.
    static const QSet<QString> options{
        QStringLiteral("-session"),
        QStringLiteral("-name"),
        QStringLiteral("-display"),
        QStringLiteral("-title"),
        QStringLiteral("-geometry"),
        QStringLiteral("-platform"),
        QStringLiteral("-platformpluginpath"),
        QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),
        QStringLiteral("-qwindowgeometry"),
        QStringLiteral("-qwindowicon"),
        QStringLiteral("-qwindowtitle"),
        QStringLiteral("-style"),
        QStringLiteral("-stylesheet"),
        QStringLiteral("-visual"),
        QStringLiteral("-dialogs"),
        QStringLiteral("-bg"),
        QStringLiteral("-fg"),
        QStringLiteral("-btn"),
        QStringLiteral("-font"),
        QStringLiteral("-ncols"),
        QStringLiteral("-im"),
        QStringLiteral("-inputstyle"),
        QStringLiteral("-background"),
        QStringLiteral("-foreground"),
        QStringLiteral("-button"),
    };
    return options;
}

// These stand alone: the argument after one is read as usual, so "-sync disc.cue" still names
// disc.cue as the disc.
const QSet<QString>& qtFlags()
{
    static const QSet<QString> flags{
        QStringLiteral("-reverse"), QStringLiteral("-nograb"),      QStringLiteral("-dograb"),
        QStringLiteral("-sync"),    QStringLiteral("-widgetcount"), QStringLiteral("-cmap"),
    };
    return flags;
}

} // namespace

// Reads the arguments from left to right and stops at the first that asks for help or the version
// or is unknown: "--help --bogus" gives Help, "--bogus --help" gives Error. If none does, the
// action stays Run and the discs are kept in the order given.
CommandLine::CommandLine(int argc, char* argv[])
{
    // Cleared by the first "--"; from then on each argument is a disc, even one that begins with a
    // dash, or a second "--".
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QFile::decodeName(argv[i]);
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options &&
                   (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            m_action = Action::Help;
            return;
        } else if (options && argument == QLatin1String("--version")) {
            m_action = Action::Version;
            return;
        } else if (options && argument.startsWith(u'-') && argument.size() > 1) {
            // Qt's options also come as -option=value.
            const QString name = argument.section(u'=', 0, 0);
            // "-platform=xcb" carries its value and uses one argument; "-platform xcb" uses two,
            // and without the extra step xcb would be taken for a disc. The skipped value is not
            // looked at, so even --help is passed over there. When the option comes last, the step
            // only ends the loop.
            if (qtOptionsWithValue().contains(name)) {
                if (!argument.contains(u'='))
                    ++i; // its value
            } else if (!qtFlags().contains(name)) {
                m_action = Action::Error;
                // Quotes the argument as typed, with any =value, not just the name that was looked
                // up.
                m_error = QStringLiteral("unknown option '%1'").arg(argument);
                return;
            }
        } else {
            // A lone "-" lands here too, since an option needs more than the dash.
            m_discs.append(argument);
        }
    }
}

QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: brolt-player [DISC]\n"
        "Temra Sound Brolt Player (CD): plays an audio CD from a drive or a disc image.\n"
        "\n"
        "DISC is a disc image (a .cue or .toc file; a relative path is taken from the\n"
        "working folder), a CD drive's device file (/dev/sr0), a file:// address, or a\n"
        "cdda:// address as the desktop gives one when a disc goes in (cdda://sr0,\n"
        "cdda:///dev/sr0; cdda:// alone for the system's drive). The player opens it and\n"
        "plays it from its start. Without DISC it opens the drive or disc image that\n"
        "BROLT_CD_DEVICE names, else the system's drive. Of several, the first is opened.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "\n"
        "Exit status: 0 when the player ends normally, 1 when it cannot start (no\n"
        "display, an unknown option, or a disc or drive it cannot open).\n"
        "See brolt-player(1) for the environment and the desktop's media controls.\n");
}

QString CommandLine::versionText()
{
    // BROLT_VERSION must be a string literal macro, because QStringLiteral builds its data at
    // compile time.
    return QStringLiteral("brolt-player %1\n").arg(QStringLiteral(BROLT_VERSION));
}
