// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platformarguments.h"
#include "app/startupfailure.h"
#include "app/tapplication.h"
#include "base/exception.h"

int main(int, char* argv[])
{
    TApplication::prepareEnvironment();
    // The program takes no command line, not even Qt's own options: the application object gets
    // only the windowing system chosen for this desktop.
    PlatformArguments arguments(argv[0]);
    TApplication Application(arguments.count(), arguments.values());
    Application.setTitle(QStringLiteral("Temra Sound Brolt Player (CD)"));
    try {
        Application.CreateForms();
    } catch (const Exception& error) {
        StartupFailure::show(StartupFailure::boxText(error));
        Application.cleanup();
        return 1;
    }
    return Application.Run();
}
