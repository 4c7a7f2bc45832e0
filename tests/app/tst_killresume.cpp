// A download killed with SIGKILL comes back whole at the next start: the
// real program with its real task files, a video site played by a local
// proxy, the program restarted as a user would start it again.
#include "AppProcess.h"
#include "LocalVideoSite.h"
#include "Ox.h"
#include "TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
using LocalVideoSite::Stream;
using LocalVideoSite::Title;
const QByteArray ETag = "\"v1\"";
constexpr int RunTimeoutMs = 60000;

QByteArray video()
{
    QByteArray data(3 * 1024 * 1024 + 123, '\0');
    quint32 x = 88172645u;
    for (int i = 0; i < data.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x);
    }
    return data;
}

QString taskList() { return Ox::appDataPath() + QStringLiteral("/config/download.ini"); }

QVariant stored(const char* key)
{
    return QSettings(taskList(), QSettings::IniFormat).value(QStringLiteral("download_0/") + QLatin1String(key));
}
}

class TestKillResume : public QObject
{
    Q_OBJECT

    TestHttpServer m_site;
    QTemporaryDir m_dir;
    QByteArray m_video;

    QString saveFolder() const { return m_dir.filePath(QStringLiteral("saved")); }

    void serveStream(const TestHttpServer::Response& shape)
    {
        TestHttpServer::Response r = shape;
        r.header("ETag", ETag);
        m_site.routeData(Stream, m_video, "video/mp4", true, r);
    }

    // One unfinished download of the page, as an earlier run left it, in
    // an empty save folder unless it names a file there.
    void listOneUnfinishedDownload(const QString& fileName = QString())
    {
        if (fileName.isEmpty())
            QDir(saveFolder()).removeRecursively();
        QDir(Ox::appDataPath() + QStringLiteral("/config")).removeRecursively();
        QSettings list(taskList(), QSettings::IniFormat);
        list.setValue(QStringLiteral("download/count"), 1);
        list.setValue(QStringLiteral("download_0/id"), QStringLiteral("1700000000_00001_{6a1c2f0e-0d55-4a33-9f0a-2b8f7de0c001}"));
        list.setValue(QStringLiteral("download_0/url"), LocalVideoSite::Page);
        list.setValue(QStringLiteral("download_0/title"), Title);
        list.setValue(QStringLiteral("download_0/savePath"), saveFolder());
        if (!fileName.isEmpty())
            list.setValue(QStringLiteral("download_0/fileName"), fileName);
        list.setValue(QStringLiteral("download_0/result"), 0);
        list.setValue(QStringLiteral("download_0/visible"), true);
    }

    // Started again with the stream served whole, the program finishes the
    // download and is closed as a user closes it.
    void startAgainUntilFinished()
    {
        serveStream(TestHttpServer::Response());
        m_site.clearLog();
        AppProcess app;
        QTRY_VERIFY_WITH_TIMEOUT(stored("result").toInt() != 0 || !app.running(), RunTimeoutMs);
        QCOMPARE(stored("result").toInt(), 1);
        QCOMPARE(app.signalAndWait(SIGTERM), 0);
    }

    bool holdsTheVideo(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
            && QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
            == QCryptographicHash::hash(m_video, QCryptographicHash::Sha1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(AppProcess::programPath()).isExecutable());
        QVERIFY(m_dir.isValid());
        m_video = video();
        LocalVideoSite::routePage(m_site);
        QVERIFY(m_site.start());
        // Unfinished tasks start with the program.
        LocalVideoSite::saveProgramSettings(m_site.port(), saveFolder(), m_dir.filePath(QStringLiteral("work")), QString(),
                                            true);
    }

    void killedDownloadEndsWhole_data()
    {
        QTest::addColumn<int>("answerDelayMs");  // the stream's answer waits this long
        QTest::addColumn<int>("bytesPerSecond"); // and then comes at this pace
        QTest::addColumn<int>("killAfterMs");    // after its first byte reached the disk; -1: before
        QTest::addColumn<bool>("whenWhole");     // instead: as soon as the video's name appears
        QTest::newRow("while the stream is asked for") << 5000 << 0 << -1 << false;
        QTest::newRow("on the first bytes") << 0 << 500000 << 0 << false;
        QTest::newRow("a second into the transfer") << 0 << 500000 << 1000 << false;
        QTest::newRow("as the file becomes whole") << 0 << 0 << -1 << true;
    }

    void killedDownloadEndsWhole()
    {
        QFETCH(int, answerDelayMs);
        QFETCH(int, bytesPerSecond);
        QFETCH(int, killAfterMs);
        QFETCH(bool, whenWhole);
        listOneUnfinishedDownload();
        const QString finalPath = saveFolder() + QLatin1Char('/') + Title + QStringLiteral(".mp4");

        TestHttpServer::Response first;
        first.delayMs = answerDelayMs;
        first.bytesPerSecond = bytesPerSecond;
        serveStream(first);
        m_site.clearLog();
        {
            AppProcess app;
            QTRY_VERIFY_WITH_TIMEOUT(m_site.count(Stream) > 0 || !app.running(), RunTimeoutMs);
            QVERIFY2(app.running(), app.errors().right(2000).constData());
            if (whenWhole) {
                QElapsedTimer clock;
                clock.start();
                while (!QFile::exists(finalPath) && clock.elapsed() < RunTimeoutMs)
                    QTest::qWait(1);
            } else if (killAfterMs >= 0) {
                QTRY_VERIFY_WITH_TIMEOUT(!QDir(saveFolder()).entryList(QDir::Files).isEmpty()
                                             && QFileInfo(QDir(saveFolder()).filePath(QDir(saveFolder()).entryList(QDir::Files).first())).size() > 0,
                                         RunTimeoutMs);
                QTest::qWait(killAfterMs);
            }
            QCOMPARE(app.signalAndWait(SIGKILL), -2);
        }
        if (killAfterMs >= 0) {
            // The list already names the file being written, and that file
            // is not yet under the video's own name.
            QCOMPARE(stored("fileName").toString(), finalPath);
            QVERIFY(!QFile::exists(finalPath));
        }

        startAgainUntilFinished();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(holdsTheVideo(finalPath));
        QCOMPARE(QDir(saveFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList(QFileInfo(finalPath).fileName()));
        QCOMPARE(stored("fileName").toString(), finalPath);
        if (killAfterMs >= 0) {
            // Continued from where the first run stopped, with the validator.
            bool resumed = false;
            for (const TestHttpServer::Request& r : m_site.requests(Stream))
                resumed |= r.header("range").startsWith("bytes=") && r.header("if-range") == ETag;
            QVERIFY(resumed);
        }
    }

    // A task list naming a file that the program did not make (here a
    // video of the same name, already in the folder): killed mid-download
    // and started again, the program downloads beside it, never into it.
    void fileOfAnotherUnderTheVideosName()
    {
        QDir(saveFolder()).removeRecursively();
        const QString finalPath = saveFolder() + QLatin1Char('/') + Title + QStringLiteral(".mp4");
        const QByteArray other = "another video, kept by its owner";
        {
            QDir().mkpath(saveFolder());
            QFile file(finalPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(other);
            file.flush();
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime);
        }
        listOneUnfinishedDownload(finalPath);
        TestHttpServer::Response slow;
        slow.bytesPerSecond = 500000;
        serveStream(slow);
        {
            AppProcess app;
            const auto partWritten = [&] {
                for (const QFileInfo& f : QDir(saveFolder()).entryInfoList({QStringLiteral("*.part")}, QDir::Files))
                    if (f.size() > 0)
                        return true;
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(partWritten() || !app.running(), RunTimeoutMs);
            QVERIFY2(app.running(), app.errors().right(2000).constData());
            QCOMPARE(app.signalAndWait(SIGKILL), -2);
        }
        startAgainUntilFinished();
        if (QTest::currentTestFailed())
            return;
        QFile mine(finalPath);
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), other);
        QCOMPARE(QFileInfo(finalPath).lastModified(), QDateTime::fromSecsSinceEpoch(1000000000));
        const QString got = stored("fileName").toString();
        QVERIFY(got != finalPath);
        QVERIFY(holdsTheVideo(got));
        QStringList both{QFileInfo(finalPath).fileName(), QFileInfo(got).fileName()};
        both.sort();
        QCOMPARE(QDir(saveFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), both);
    }
};

QTEST_MAIN(TestKillResume)
#include "tst_killresume.moc"
