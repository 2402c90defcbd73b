#include "app/exception.h"
#include "app/startupfailure.h"
#include "app/tapplication.h"

int main(int argc, char* argv[])
{
    TApplication::prepareEnvironment();
    TApplication Application(argc, argv);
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
