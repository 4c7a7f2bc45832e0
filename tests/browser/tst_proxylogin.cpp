// Downloads through a proxy that asks for a login, set in the network
// settings as the user sets it. With the right login the page and the
// stream go through it; a proxy (HTTP or SOCKS 5) that refuses the login
// ends the task at once, with a result that says so, and the running count
// drops with it.
#include "CaptureHarness.h"
#include "RefusingSocksProxy.h"
#include "TestHttpServer.h"
#include "XDownloadTask.h"
#include "XPref_General.h"
#include "XPref_Network.h"
#include "XTaskContrl.h"
#include "XTaskModel.h"
#include "XTaskStore.h"
#include "XUrlCapture.h"
#include "XWebView.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Request = TestHttpServer::Request;
using Response = TestHttpServer::Response;

namespace {
constexpr int Wait = 30000;
// Page time-outs of 1.2 s and 1.8 s: a task that waits them out instead
// of ending at the refusal ends with the time-out's result.
constexpr double ShortScale = 0.01;
const QByteArray ProxyUser = "viewer";
const QByteArray ProxyPassword = "right horse";
const QString Page = QStringLiteral("http://vimeo.com/407");
const QString Stream = QStringLiteral("http://av.vimeo.com/407/clip.flv?t=1");

QByteArray streamBytes()
{
    QByteArray data("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13);
    for (int i = 0; data.size() < 40000; ++i)
        data.append(char(i * 7 + i / 251));
    return data;
}

// A proxy with one account: anything else gets 407, as tinyproxy or squid
// answer a wrong password.
TestHttpServer::Handler behindLogin(const TestHttpServer::Handler& handler)
{
    const QByteArray expected = "Basic " + (ProxyUser + ':' + ProxyPassword).toBase64();
    return [handler, expected](const Request& request) {
        if (request.header("proxy-authorization") == expected)
            return handler(request);
        Response refused = Response::withStatus(407, "<html><body><h1>407 Proxy Authentication Required</h1></body></html>");
        refused.header("Proxy-Authenticate", "Basic realm=\"clipfetch test proxy\"");
        return refused;
    };
}
}

class TestProxyLogin : public QObject
{
    Q_OBJECT

    TestHttpServer m_proxy;
    RefusingSocksProxy m_socks;
    QPointer<XWebView> m_view;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<XTaskModel> m_model;

    static void setProxyLogin(const QString& user, const QString& password)
    {
        XPref_Network* net = XPref_Network::instance();
        net->setProxyUser(user);
        net->setProxyPassword(password);
        net->notifyDataChanged();
    }

    void routeSite()
    {
        const QByteArray page = CaptureHarness::playerPage(QStringLiteral("Behind the proxy"), Stream);
        m_proxy.route(Page, behindLogin([page](const Request&) { return CaptureHarness::page(page); }));
        const QByteArray data = streamBytes();
        m_proxy.route(Stream, behindLogin([data](const Request& r) { return Response::ranged(r, data, "video/x-flv"); }));
        m_proxy.route(QStringLiteral("/player.js"), behindLogin([](const Request&) {
            QFile script(CaptureHarness::fixturePath(QStringLiteral("sites/player.js")));
            script.open(QIODevice::ReadOnly);
            return Response::ok(script.readAll(), "application/javascript");
        }));
    }

    // A download task of the list, started by the scheduler as the Start
    // button starts it.
    XTask* startTask(const QString& url)
    {
        XTask* task = m_model->addTask(url, 0);
        if (task) {
            task->setTitle(QStringLiteral("clip"));
            task->setTempSavePath(m_dir->filePath(QStringLiteral("saved")));
            XTaskContrl::instance()->startTask(task);
        }
        return task;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CaptureHarness::startOnline(m_proxy));
        QVERIFY(m_socks.start());
        m_view = CaptureHarness::installCaptureView();
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        XPref_General::instance()->setTempPath(m_dir->filePath(QStringLiteral("temp")));
        XDownloadTask::setRetryIntervalMs(20);
        XUrlCapture::setTimeScale(ShortScale);
        XTaskStore::resetForTesting();
        XTaskContrl::instance()->resetForTesting();
        m_model.reset(new XTaskModel);
        XTaskContrl::instance()->setModel(m_model.get());
        m_proxy.clearRoutes();
        m_proxy.clearLog();
        m_socks.logins = 0;
        CaptureHarness::useProxy(m_proxy.port());
        routeSite();
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            for (const Request& r : m_proxy.requests())
                qWarning() << "proxy saw" << r.method << r.url << r.header("proxy-authorization");
        }
        XTaskContrl::instance()->stopAllTasks();
        XTaskContrl::instance()->resetForTesting();
        m_model.reset();
        XTaskStore::resetForTesting();
    }

    void cleanupTestCase() { delete m_view.data(); }

    void theRightLoginGoesThrough()
    {
        setProxyLogin(QString::fromLatin1(ProxyUser), QString::fromLatin1(ProxyPassword));
        XTask* task = startTask(Page);
        QVERIFY(task);
        QTRY_COMPARE_WITH_TIMEOUT(task->status(), XTask::STATUS_STOPPED, Wait);
        QCOMPARE(task->result(), 1);
        QFile saved(task->fileName());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), streamBytes());
    }

    // The proxy refuses the login the settings hold (or asks for one they
    // lack): the capture of the page and the download of a known stream
    // both end at the refusal, and do not ask again and again.
    void aRefusedLoginEndsTheTaskAtOnce_data()
    {
        QTest::addColumn<bool>("socks");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("address");
        QTest::newRow("HTTP, wrong password, page") << false << "viewer" << "wrong horse" << Page;
        QTest::newRow("HTTP, no login, page") << false << "" << "" << Page;
        QTest::newRow("HTTP, wrong password, stream") << false << "viewer" << "wrong horse" << Stream;
        QTest::newRow("SOCKS 5, wrong password, page") << true << "viewer" << "wrong horse" << Page;
        QTest::newRow("SOCKS 5, wrong password, stream") << true << "viewer" << "wrong horse" << Stream;
    }
    void aRefusedLoginEndsTheTaskAtOnce()
    {
        QFETCH(bool, socks);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, address);
        if (socks)
            m_socks.use(user, password);
        else
            setProxyLogin(user, password);
        XTask* task = nullptr;
        if (address == Stream) {
            // A stream already known (caught in the mini browser, say): no page is loaded.
            auto* download = static_cast<XDownloadTask*>(m_model->addTask(Page, 0));
            QVERIFY(download);
            download->setTitle(QStringLiteral("clip"));
            download->setTempSavePath(m_dir->filePath(QStringLiteral("saved")));
            download->setStatus(XTask::STATUS_CAPTURING);
            download->urlCaptured(Stream);
            task = download;
        } else {
            task = startTask(address);
        }
        QVERIFY(task);
        QTRY_COMPARE_WITH_TIMEOUT(task->status(), XTask::STATUS_STOPPED, Wait);
        QCOMPARE(task->result(), int(ProxyLoginRefused));
        const QModelIndex status = m_model->index(m_model->rowOfTask(task), XTaskModel::StatusColumn);
        QCOMPARE(status.data().toString(), QStringLiteral("The proxy refused the login!"));
        // Once without a login and once with the one it has, never again.
        QVERIFY2(m_proxy.count(address) <= 2, qPrintable(QString::number(m_proxy.count(address))));
        QVERIFY(m_proxy.count(Stream) <= 2);
        QVERIFY2(m_socks.logins <= 2, qPrintable(QString::number(m_socks.logins)));
        // The running count shows the failure as soon as the task ends.
        QCOMPARE(XTaskContrl::instance()->getStatistics().downloadingNum, 0);
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("saved"))) || QDir(m_dir->filePath(QStringLiteral("saved"))).isEmpty());

        // With the proxy and its login put right the same task goes through.
        CaptureHarness::useProxy(m_proxy.port());
        setProxyLogin(QString::fromLatin1(ProxyUser), QString::fromLatin1(ProxyPassword));
        QCOMPARE(XTaskContrl::instance()->startTask(task), 0);
        QTRY_COMPARE_WITH_TIMEOUT(task->status(), XTask::STATUS_STOPPED, Wait);
        QCOMPARE(task->result(), 1);
    }
};

QTEST_MAIN(TestProxyLogin)
#include "tst_proxylogin.moc"
