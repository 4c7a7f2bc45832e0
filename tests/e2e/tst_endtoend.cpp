// The main road as a user walks it, on the real program under a real X
// display: a page address handed over by a second start opens the New
// Download dialog, its acceptance makes a task, and the task is captured,
// downloaded and converted into the save folder under the page's title.
// The video site is played by a local proxy.
#include "LocalVideoSite.h"
#include "TestEnv.h"
#include "TestHttpServer.h"
#include "XPrefUiState.h"
#include "XProfileModel.h"
#include "OxPref.h"
#include "Ox.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using LocalVideoSite::Page;
using LocalVideoSite::Stream;
using LocalVideoSite::Title;
constexpr int RoadTimeoutMs = 90000;

// Runs a tool to its end; its output when it fails.
bool run(const QString& program, const QStringList& args, QString* output = nullptr, int timeoutMs = 30000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return ok;
}

QString windowOf(const QString& name)
{
    QString id;
    run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name}, &id);
    return id.section(QLatin1Char('\n'), -1);
}
}

class TstEndToEnd : public QObject
{
    Q_OBJECT

    TestHttpServer m_site;
    QTemporaryDir m_dir;
    QProcess m_program;
    QByteArray m_programOutput;

    QString saveFolder() const { return m_dir.filePath(QStringLiteral("saved")); }

    void makeVideo(const QString& path)
    {
        QString log;
        QVERIFY2(run(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=10", "-f", "lavfi",
                      "-i", "sine=frequency=440:duration=2", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", path},
                     &log, 60000),
                 qPrintable(log));
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            // The setup installs it: a CI run without it has a broken setup,
            // not a reason to leave the main road untested.
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL("xdotool is missing; the setup script installs it");
            QSKIP("xdotool is needed to press the dialog's OK");
        }
        QVERIFY(QFileInfo(TestEnv::appDir() + QStringLiteral("/clipfetch")).isExecutable());
        QVERIFY(m_dir.isValid());

        // The site: the video page, its player and the stream, a real file.
        const QString video = m_dir.filePath(QStringLiteral("source.mp4"));
        makeVideo(video);
        QFile file(video);
        QVERIFY(file.open(QIODevice::ReadOnly));
        LocalVideoSite::routePage(m_site);
        m_site.routeData(Stream, file.readAll(), "video/mp4");
        QVERIFY(m_site.start());

        TestEnv::resetFramework();
        const QStringList ids = XProfileModel::instance()->ids();
        QVERIFY2(!ids.isEmpty() && !ids.first().isEmpty(), "no output profile in the program folder");
        const QString profile = ids.contains(XProfileModel::DefaultProfileId) ? XProfileModel::DefaultProfileId : ids.first();
        LocalVideoSite::saveProgramSettings(m_site.port(), saveFolder(), m_dir.filePath(QStringLiteral("work")), profile,
                                            false);
        setTaskViewType(1);   // the table, whose status cells show the results
        OxPref::instance()->sync();
    }

    void mainRoad()
    {
        const QString program = TestEnv::appDir() + QStringLiteral("/clipfetch");
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        connect(&m_program, &QProcess::readyRead, this, [this] { m_programOutput += m_program.readAll(); });
        m_program.start(program, QStringList());
        QVERIFY(m_program.waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(m_programOutput.contains("command:close splash screen"), m_programOutput.constData(),
                                  30000);

        // The second start hands its address to the running program and ends.
        QProcess second;
        second.start(program, {Page});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);

        // The New Download dialog shows with the address; Enter presses OK.
        QString dialog;
        QTRY_VERIFY_WITH_TIMEOUT(!(dialog = windowOf(QStringLiteral("New Download"))).isEmpty(), 30000);
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), dialog, QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(windowOf(QStringLiteral("New Download")).isEmpty(), 20000);

        // Captured, downloaded and converted: the result carries the title.
        // The conversion's result in the task list tells when the road ended
        // (the list is saved a few seconds after each change).
        const QString convertList = Ox::appDataPath() + QStringLiteral("/config/convert.ini");
        const auto conversionResult = [&] {
            return QSettings(convertList, QSettings::IniFormat).value(QStringLiteral("convert_0/result")).toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(conversionResult() != 0, RoadTimeoutMs);
        QCOMPARE(conversionResult(), 1);
        QDir saved(saveFolder());
        QTRY_VERIFY(!saved.entryList({Title + QStringLiteral(".*")}, QDir::Files).isEmpty());
        const QString output = saved.filePath(saved.entryList({Title + QStringLiteral(".*")}, QDir::Files).first());
        QVERIFY(QFileInfo(output).size() > 0);
        QCOMPARE(m_site.count(Stream) > 0, true);

        // The task panel as it stands at the end, with the list showing.
        const QString main = windowOf(OxPref::instance()->product_name());
        if (!main.isEmpty()) {
            QString geometry;
            run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), main,
                                            QStringLiteral("60"), QStringLiteral("93"), QStringLiteral("click"),
                                            QStringLiteral("1")});
            QTest::qWait(500);
        }
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        QVERIFY(shot.save(TestEnv::artifactDir() + QStringLiteral("/e2e-task-panel.png")));

        // Ended from outside, as the session would end it; the lists stay.
        m_program.terminate();
        QVERIFY(m_program.waitForFinished(30000));

        const QString config = Ox::appDataPath() + QStringLiteral("/config/");
        QSettings downloads(config + QStringLiteral("download.ini"), QSettings::IniFormat);
        QSettings conversions(config + QStringLiteral("convert.ini"), QSettings::IniFormat);
        QCOMPARE(downloads.value(QStringLiteral("download/count")).toInt(), 1);
        QCOMPARE(conversions.value(QStringLiteral("convert/count")).toInt(), 1);
        downloads.beginGroup(QStringLiteral("download_0"));
        conversions.beginGroup(QStringLiteral("convert_0"));
        QCOMPARE(downloads.value(QStringLiteral("result")).toInt(), 1);
        QCOMPARE(conversions.value(QStringLiteral("result")).toInt(), 1);
        QCOMPARE(downloads.value(QStringLiteral("srcUrl")).toString().isEmpty()
                     ? downloads.value(QStringLiteral("url")).toString()
                     : downloads.value(QStringLiteral("srcUrl")).toString(),
                 Page);
        const QString downloadId = downloads.value(QStringLiteral("id")).toString();
        const QString conversionId = conversions.value(QStringLiteral("id")).toString();
        QVERIFY(!downloadId.isEmpty() && !conversionId.isEmpty());
        QCOMPARE(downloads.value(QStringLiteral("associateId")).toString(), conversionId);
        QCOMPARE(conversions.value(QStringLiteral("associateId")).toString(), downloadId);
    }

    void cleanupTestCase()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
        if (!m_programOutput.isEmpty())
            qInfo().noquote() << "program output:" << QString::fromLocal8Bit(m_programOutput.right(4000));
    }
};

QTEST_MAIN(TstEndToEnd)
#include "tst_endtoend.moc"
