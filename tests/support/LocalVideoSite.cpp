/*
 * Sets up the scene for tests of the whole program: the fixture page and player script are routed
 * on the test server under their public addresses, and the settings send the program's traffic
 * there as its proxy. The settings are saved because the program reads them when it starts, so
 * saveProgramSettings() has to run before that, with the port of a server already started.
 */
#include "LocalVideoSite.h"

#include "OxPref.h"
#include "TestEnv.h"
#include "TestHttpServer.h"
#include "XPref_General.h"
#include "XPref_Network.h"
#include "XPref_Task.h"

namespace LocalVideoSite {

const QString Page = QStringLiteral("http://www.youtube.com/watch?v=Xk3bq9mT1Qo");
const QString Stream = QStringLiteral(
    "http://v7.lscache2.c.youtube.com/videoplayback?sparams=id%2Cexpire&itag=34&id=5e4ddbab&expire=1262300400&signature=ABC.DEF");
const QString Title = QStringLiteral("Cats on a piano");

// Stream gets no route here, so a request for it is answered with 404 until the test adds one.
void routePage(TestHttpServer& site)
{
    const QString fixtures = TestEnv::sourceDir() + QStringLiteral("/tests/capture/fixtures/sites/");
    site.routeFile(Page, fixtures + QStringLiteral("youtube.html"), "text/html; charset=utf-8");
    site.routeFile(QStringLiteral("http://s.ytimg.com/yt/js/player.js"), fixtures + QStringLiteral("player.js"),
                   "application/javascript");
}

void saveProgramSettings(quint16 proxyPort, const QString& saveFolder, const QString& workFolder,
                         const QString& profileId, bool autoStart)
{
    // Must come first, so that the settings below are written to the fresh store.
    TestEnv::resetFramework();
    XPref_Network* net = XPref_Network::instance();
    net->setProxyType(QStringLiteral("http"));
    net->setProxyHost(QStringLiteral("127.0.0.1"));
    net->setProxyPort(QString::number(proxyPort));
    net->save();
    XPref_Task* task = XPref_Task::instance();
    task->setSavePath(saveFolder);
    task->setProfileId(profileId);
    task->setStartedFlag(0);
    task->setDiskLimitWriteSize(1);
    task->save();
    XPref_General* general = XPref_General::instance();
    general->setTempPath(workFolder);
    general->setAutoTask(autoStart);
    general->setAutoUpdate(false);
    general->setShowTipWindow(false);
    general->save();
    OxPref::instance()->sync();
}

} // namespace LocalVideoSite
