/*
 * Runs a function that turns proxy settings stored as text into a QNetworkProxy through a table of
 * type and port values. The host, user and password are the same non-empty texts in every row, so
 * a row with no proxy also shows that they are left out.
 */
#include "ProxySettings.h"

#include <QtTest>

class TestProxySettings : public QObject
{
    Q_OBJECT
private slots:
    void proxy_data();
    void proxy();
};

void TestProxySettings::proxy_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("port");
    // Held as int, so that the enum needs no registration as a meta type to serve as a test
    // column.
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<QString>("expectedHost");
    QTest::addColumn<int>("expectedPort");

    // With an empty type the port 8080 is ignored as well, and the result equals a default-made
    // QNetworkProxy.
    QTest::newRow("none keeps the default") << "" << "8080" << int(QNetworkProxy::DefaultProxy) << "" << 0;
    QTest::newRow("http") << "http" << "8080" << int(QNetworkProxy::HttpProxy) << "proxy.lan" << 8080;
    // The comparison is exact: only lower-case "http" selects an HTTP proxy, and other non-empty
    // text ends up as SOCKS5.
    QTest::newRow("HTTP in capitals is socks") << "HTTP" << "8080" << int(QNetworkProxy::Socks5Proxy)
                                               << "proxy.lan" << 8080;
    QTest::newRow("socks5") << "socks5" << "1080" << int(QNetworkProxy::Socks5Proxy) << "proxy.lan" << 1080;
    QTest::newRow("any other text is socks") << "ftp" << "21" << int(QNetworkProxy::Socks5Proxy)
                                             << "proxy.lan" << 21;
    QTest::newRow("port not a number") << "http" << "80a" << int(QNetworkProxy::HttpProxy) << "proxy.lan" << 0;
    QTest::newRow("port empty") << "http" << "" << int(QNetworkProxy::HttpProxy) << "proxy.lan" << 0;
    // A port above 65535 becomes 0, like text that is no number; it must not wrap round to 70000 -
    // 65536 = 4464.
    QTest::newRow("port out of range") << "http" << "70000" << int(QNetworkProxy::HttpProxy) << "proxy.lan" << 0;
}

void TestProxySettings::proxy()
{
    QFETCH(QString, type);
    QFETCH(QString, port);
    QFETCH(int, expectedType);
    QFETCH(QString, expectedHost);
    QFETCH(int, expectedPort);

    const QNetworkProxy proxy = proxyFromSettings(type, QStringLiteral("proxy.lan"), port,
                                                  QStringLiteral("user"), QStringLiteral("secret"));
    QCOMPARE(int(proxy.type()), expectedType);
    QCOMPARE(proxy.hostName(), expectedHost);
    QCOMPARE(int(proxy.port()), expectedPort);
    // The login is carried over for either proxy type, even when the port was unusable.
    if (type.isEmpty()) {
        QVERIFY(proxy.user().isEmpty());
        QVERIFY(proxy.password().isEmpty());
    } else {
        QCOMPARE(proxy.user(), QStringLiteral("user"));
        QCOMPARE(proxy.password(), QStringLiteral("secret"));
    }
}

QTEST_GUILESS_MAIN(TestProxySettings)
#include "tst_proxysettings.moc"
