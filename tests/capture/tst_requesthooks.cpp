/*
 * Fetches pages from a local test server through the mini browser's manager and checks after each
 * fetch which address lastMiniBrowserUrl() reports. The fetches share one manager, so their order
 * matters: a check relies on what the fetch before it left behind.
 */
#include "EditionFlags.h"
#include "MiniBrowserNetworkAccessManager.h"
#include "TestEnv.h"
#include "TestHttpServer.h"
#include "XUrlCapture.h"

#include <QNetworkReply>
#include <QtTest>

// The capture service hears the managers' requests from its start: the
// mini browser's last address is the last request it announced, and a
// download's own stream request is not one of them.
class TestRequestHooks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("ClipfetchTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_requesthooks"));
        TestEnv::resetFramework();
        QVERIFY(m_server.start());
    }

    void ownDownloadRequestPassesTheMiniBrowserHook()
    {
        m_server.route(QStringLiteral("/stream.flv"), TestHttpServer::Response::ok("flv", "video/x-flv"));
        m_server.route(QStringLiteral("/page"), TestHttpServer::Response::ok("page"));
        // The result is unused; the call comes before the first fetch so that capture is in place
        // when the page request goes out.
        XUrlCapture::instance();
        MiniBrowserNetworkAccessManager* manager = MiniBrowserNetworkAccessManager::instance();
        const QString stream = m_server.urlText(QStringLiteral("/stream.flv"));

        fetch(manager, m_server.url(QStringLiteral("/page")));
        QCOMPARE(lastMiniBrowserUrl(), m_server.urlText(QStringLiteral("/page")));

        manager->setVideoUrl(stream);
        fetch(manager, QUrl(stream));
        manager->clearVideoUrl();
        QCOMPARE(lastMiniBrowserUrl(), m_server.urlText(QStringLiteral("/page")));

        // The same address is recorded once clearVideoUrl() has run, so the manager's setting
        // decides, not the address.
        fetch(manager, QUrl(stream));
        QCOMPARE(lastMiniBrowserUrl(), stream);
    }

private:
    static void fetch(QNetworkAccessManager* manager, const QUrl& url)
    {
        QNetworkReply* reply = manager->get(QNetworkRequest(url));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that has already finished emits no second signal, and waiting for one would run
        // into the timeout.
        if (!reply->isFinished())
            QVERIFY(finished.wait(10000));
        reply->deleteLater();
    }

    TestHttpServer m_server;
};

QTEST_MAIN(TestRequestHooks)
#include "tst_requesthooks.moc"
