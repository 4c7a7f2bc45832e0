// The part of the test environment that needs the settings.
#include "TestEnv.h"

#include "XPref_Network.h"

void TestEnv::useLocalProxy(quint16 port)
{
    XPref_Network* net = XPref_Network::instance();
    net->setProxyType(QStringLiteral("http"));
    net->setProxyHost(QStringLiteral("127.0.0.1"));
    net->setProxyPort(QString::number(port));
    net->notifyDataChanged();
}
