/*
 * Applies the process-wide setup before Qt starts, then runs the bridge under runGuarded. The
 * Console and event loop exist only when the first argument is "Calyxen"; any other invocation
 * ends with status 0.
 */
#include "checkedconnect.h"
#include "console.h"
#include "exceptionguard.h"
#include "processsetup.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char *argv[])
{
    if (!oxlconsole::ProcessSetup::apply())
        return oxlconsole::Console::CannotRun;
    return oxlconsole::runGuarded([&] {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("OXL Calyxen Connector"));
        QCoreApplication::setApplicationVersion(QStringLiteral(OXLCONSOLE_VERSION));
        if (argc < 2 || std::strcmp(argv[1], "Calyxen") != 0)
            return 0;

        oxlconsole::Console console;
        oxlconsole::checkedSingleShot(1, &console, SLOT(runCalyxen()));
        oxlconsole::checkedConnect(&console, SIGNAL(quit()), &app, SLOT(quit()));
        const int status = app.exec();
        // A nonzero status from the event loop takes precedence over the console's own status.
        return status != 0 ? status : int(console.exitStatus());
    });
}
