#include "TestHttpServer.h"
#include "ThrottledReader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

// What the reader keeps of an unlimited stream follows the stream's rate:
// a slow one never holds megabytes in its reply, whatever the machine.
class TestThrottledReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void unlimitedBufferFollowsTheRate()
    {
        constexpr int Rate = 2 * 1000 * 1000; // bytes per second
        TestHttpServer::Response shape;
        shape.bytesPerSecond = Rate;
        const QByteArray data(3 * Rate, 's');
        m_server.routeData(QStringLiteral("/slow.mp4"), data, "video/mp4", true, shape);

        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(m_server.url(QStringLiteral("/slow.mp4"))));
        ThrottledReader reader;
        reader.attach(reply);
        const qint64 first = reply->readBufferSize();
        QVERIFY(first > 0);
        QVERIFY(first <= 1024 * 1024);

        QByteArray received;
        qint64 largest = 0;
        const ThrottledReader::Sink sink = [&](const char* bytes, qint64 size) {
            received.append(bytes, int(size));
            return true;
        };
        connect(reply, &QNetworkReply::readyRead, this, [&] {
            QVERIFY(reader.transfer(sink));
            largest = qMax(largest, reply->readBufferSize());
        });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QVERIFY(reader.transferAll(sink));
        QCOMPARE(received, data);
        // A megabyte until the rate is known, then 200 ms of 2 MB/s in
        // steps of 256 KiB: never megabytes more.
        QVERIFY2(largest <= 1024 * 1024, qPrintable(QString::number(largest)));
        QVERIFY(reader.speed() > 0);
        QVERIFY2(reply->readBufferSize() <= 512 * 1024, qPrintable(QString::number(reply->readBufferSize())));
        reader.detach();
        reply->deleteLater();
    }

private:
    TestHttpServer m_server;
};

QTEST_MAIN(TestThrottledReader)
#include "tst_throttledreader.moc"
