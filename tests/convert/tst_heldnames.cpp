#include "ChildCheck.h"
#include "MediaSamples.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "Waiting.h"
#include "XConvertTask.h"
#include "ztClip.h"
#include "ztProfile.h"
#include "ztVideoConvertTask.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Names a conversion writes that already hold something of someone else's
// (a link to a file elsewhere, or the user's own file): the real engine
// runs, the conversion finishes, and what was there is left as it was.
class TestHeldNames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo(TestEnv::appDir() + "/trx").isExecutable())
            QSKIP("the engine is not built");
        QVERIFY(m_dir.isValid());
        m_source = MediaSamples::make(m_dir.path(), *MediaSamples::find("clip.mp4"));
        QVERIFY(!m_source.isEmpty());
    }
    void init() { TestEnv::resetFramework(); }
    void cleanup() { QVERIFY(ChildCheck::noChildren()); }

    void taskNamesHeldByOthers_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("name"); // in the save folder; %1 is the task's id
        QTest::addColumn<bool>("link");
        QTest::newRow("scratch output, link") << "mp4" << "%1.mp4" << true;
        QTest::newRow("scratch output, file") << "mp4" << "%1.mp4" << false;
        QTest::newRow("scratch thumbnail, link") << "psph264" << "%1.THM" << true;
        QTest::newRow("scratch thumbnail, file") << "psph264" << "%1.THM" << false;
    }
    void taskNamesHeldByOthers()
    {
        QFETCH(QString, profile);
        QFETCH(QString, name);
        QFETCH(bool, link);
        const QString id = QStringLiteral("held-%1").arg(++m_count);
        const QString save = m_dir.filePath(id);
        const Held held = hold(save + '/' + name.arg(id), link);

        XConvertTask task(id);
        task.setUrl(m_source);
        task.setProfileId(profile);
        task.setSavePath(save);
        task.setTitle("held");
        QCOMPARE(task.start(), 0);
        QVERIFY(Waiting::until([&] { return task.status() == XTask::STATUS_STOPPED; }, 60000));
        QCOMPARE(task.result(), 1);
        QCOMPARE(task.fileName(), save + "/held.mp4");
        QVERIFY(MediaSamples::probe(task.fileName()).contains("streams"));
        verifyUnchanged(held);
    }

    // The test runs of a source the probe cannot open write into a folder
    // of their own.
    void testRunNamesHeldByOthers_data()
    {
        QTest::addColumn<QString>("name"); // in the save folder
        QTest::addColumn<bool>("link");
        QTest::newRow("test folder, link") << "tq_test" << true;
        QTest::newRow("test output, link") << "tq_test/job.mp4" << true;
        QTest::newRow("test output, file") << "tq_test/job.mp4" << false;
    }
    void testRunNamesHeldByOthers()
    {
        QFETCH(QString, name);
        QFETCH(bool, link);
        const QString save = m_dir.filePath(QStringLiteral("trial-%1").arg(++m_count));
        Held held;
        if (name == "tq_test") {
            // a link to a folder whose file has the test output's name
            const QString folder = m_dir.filePath(QStringLiteral("folder-%1").arg(m_count));
            held = hold(folder + "/job.mp4", false);
            QVERIFY(QDir().mkpath(save));
            QVERIFY(QFile::link(folder, save + "/tq_test"));
        } else {
            held = hold(save + '/' + name, link);
        }

        ztProfile profile;
        profile.SetID(L"mp4");
        QVERIFY(profile.Load((TestEnv::appDir() + "/Profiles").toStdWString().c_str()));
        runJob(profile, save, "job.mp4", false); // test runs first
        QVERIFY(MediaSamples::probe(save + "/job.mp4").contains("streams"));
        verifyUnchanged(held);
        if (name == "tq_test")
            QVERIFY(QFileInfo(save + "/tq_test").isSymLink());
    }

    // An image sequence whose frame names would meet a name that is taken.
    void frameNamesHeldByOthers_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a later frame, link") << true;
        QTest::newRow("a later frame, file") << false;
    }
    void frameNamesHeldByOthers()
    {
        QFETCH(bool, link);
        const QString save = m_dir.filePath(QStringLiteral("frames-%1").arg(++m_count));
        const Held held = hold(save + "/seq_2.jpg", link);
        ztProfile profile;
        QVERIFY(profile.Parse("[Profile]\nID=frames\nName=Frames\nFormat=image2\nExt=jpg\nType=3\nDuration=3000000\n"
                              "[Items]\npcodec=mjpeg\npi=0.5\n"));
        runJob(profile, save, "seq.jpg", true);
        verifyUnchanged(held);
        QVERIFY(QFileInfo(save + "/seq(1)_2.jpg").isFile());
    }

private:
    void runJob(const ztProfile& profile, const QString& save, const QString& name, bool inputKnown)
    {
        ztClip clip;
        clip.SetPath(m_source.toStdWString().c_str());
        clip.SetWidth(320);
        clip.SetHeight(240);
        clip.SetAspect(4.0 / 3.0);
        ztVideoConvertTask::SetEngineDir(TestEnv::appDir().toStdWString().c_str());
        ztVideoConvertTask job;
        job.SetProfile(&profile);
        job.AddClip(clip);
        job.SetInputModeKnown(inputKnown);
        job.SetOutputDir(save.toStdWString().c_str());
        job.SetOutputFileName(name.toStdWString().c_str());
        job.Start();
        QVERIFY(Waiting::until([&] { return job.GetState() >= ztVideoConvertTask::JOB_STOPPED; }, 60000));
        QCOMPARE(job.GetState(), int(ztVideoConvertTask::JOB_FINISHED));
    }

    struct Held {
        QString name;   // what the program finds at the name
        QString victim; // the file whose bytes must stay
        QByteArray bytes;
        QDateTime modified;
    };

    // Puts a link to a victim file elsewhere, or the user's own file, at path.
    Held hold(const QString& path, bool link)
    {
        Held held;
        held.name = path;
        held.victim = link ? m_dir.filePath(QStringLiteral("victim-%1").arg(m_count)) : path;
        held.bytes = QByteArrayLiteral("the user's own bytes\n");
        QDir().mkpath(QFileInfo(path).path());
        if (!TestFiles::write(held.victim, held.bytes) || (link && !QFile::link(held.victim, path)))
            qFatal("cannot prepare %s", qPrintable(path));
        held.modified = QFileInfo(held.victim).lastModified();
        return held;
    }

    void verifyUnchanged(const Held& held)
    {
        QCOMPARE(TestFiles::read(held.victim), held.bytes);
        QCOMPARE(QFileInfo(held.victim).lastModified(), held.modified);
        QVERIFY(QFileInfo(held.name).exists());
        if (held.name != held.victim)
            QCOMPARE(QFileInfo(held.name).symLinkTarget(), held.victim);
    }

    QTemporaryDir m_dir;
    QString m_source;
    int m_count = 0;
};

QTEST_MAIN(TestHeldNames)
#include "tst_heldnames.moc"
