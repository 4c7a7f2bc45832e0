/*
 * Prepares the application object, its plugin path and its settings, ends early when
 * processCmdLine or isRunning returns true, and otherwise shows the main window and runs the event
 * loop until it ends.
 */
#include "MainWindow.h"

#include "OxApplication.h"
#include "OxPref.h"

#include <QDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    OxApplication app(QString(), argc, argv);
    app.setOxfcVersion(1030);
    QDir pluginDir(QCoreApplication::applicationDirPath());
    if (pluginDir.cd(QStringLiteral("plugins")))
        QCoreApplication::addLibraryPath(pluginDir.path());
    OxPref::instance()->setTanslucentWhenSkin(false);
    app.installTranslators();
    app.initCfg(nullptr, true);
    if (app.processCmdLine(argc, argv))
        return 0;
    if (app.isRunning(QString()))
        return app.startFailed() ? 1 : 0;

    // Declared after app, so it is destroyed while app still exists.
    MainWindow window;
    app.setMainWindow(&window);
    app.setActivationWindow(window.widgetFrame(), true);
    window.show(true);
    std::fputs("command:close splash screen", stdout);
    std::fflush(stdout);
    app.exec();
    return 0;
}
