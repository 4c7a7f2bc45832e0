#include "TestEnv.h"

#include "OxConfig.h"
#include "OxPref.h"
#include "XPref_Network.h"

#include <QDir>

QString TestEnv::appDir()
{
    return qEnvironmentVariable("CLIPFETCH_APP_DIR");
}

QString TestEnv::sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("CLIPFETCH_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(CLIPFETCH_SOURCE_DIR) : fromEnv;
}

QString TestEnv::artifactDir()
{
    QString dir = qEnvironmentVariable("CLIPFETCH_ARTIFACT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/clipfetch-artifacts");
    QDir().mkpath(dir);
    return dir;
}

void TestEnv::resetFramework()
{
    OxPref::resetForTesting();
    OxConfig::reload();
}

void TestEnv::useLocalProxy(quint16 port)
{
    XPref_Network* net = XPref_Network::instance();
    net->setProxyType(QStringLiteral("http"));
    net->setProxyHost(QStringLiteral("127.0.0.1"));
    net->setProxyPort(QString::number(port));
    net->notifyDataChanged();
}
