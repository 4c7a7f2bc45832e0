// A program start as the real one makes it, reduced to the single-instance
// part: exits 10 when another instance runs (after handing over its
// request), 11 when the start failed, else prints "listening" and then
// every message it receives; message boxes are printed as "alert:" lines
// instead of shown.
#include "OxApplication.h"
#include "OxMessageBox.h"

#include <cstdio>

int main(int argc, char** argv)
{
    OxApplication app(QString(), argc, argv);
    app.initCfg(nullptr, true);
    OxMessageBox::setHandler([](const OxMessageRecord& box) {
        std::printf("alert:%s\n", box.text.toUtf8().constData());
        std::fflush(stdout);
        return QMessageBox::Ok;
    });
    if (app.isRunning())
        return app.startFailed() ? 11 : 10;
    QObject::connect(&app, &OxApplication::messageReceived, [](const QString& message) {
        std::printf("message:%s\n", message.toUtf8().constData());
        std::fflush(stdout);
    });
    QObject::connect(&app, &OxApplication::terminationRequested, [](int signalNumber) {
        std::printf("terminated:%d\n", signalNumber);
        std::fflush(stdout);
    });
    std::printf("listening\n");
    std::fflush(stdout);
    app.exec();
    std::printf("left\n");
    std::fflush(stdout);
    return 0;
}
