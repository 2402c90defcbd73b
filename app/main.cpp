#include "app/exception.h"
#include "app/startupfailure.h"
#include "app/tapplication.h"

int main(int, char* argv[])
{
    TApplication::prepareEnvironment();
    // The program takes no command line, not even Qt's own options.
    int noArguments = 1;
    TApplication Application(noArguments, argv);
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
