/*
 * Finishes a fake download inside the real scheduler and follows the hand-over to the conversion
 * that comes out of it. Each test gets its own program folder, model and task factory from init().
 * The scheduler, the task store and the preferences are shared by the whole process, so cleanup()
 * stops the tasks, drops the model and resets the rest before it looks for leftover child
 * processes. Download and conversion are tied together by their associate ids, which the test
 * checks in both directions.
 */
#include "ChildCheck.h"
#include "FakeTasks.h"
#include "MediaSamples.h"
#include "StandIn.h"
#include "TestEnv.h"
#include "Waiting.h"
#include "XConvertTask.h"
#include "XPref_General.h"
#include "XPref_Task.h"
#include "XTaskContrl.h"
#include "XTaskModel.h"
#include "XTaskStore.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// A finished download with a profile turns into its conversion by itself:
// the scheduler makes the real conversion task, which converts the
// downloaded file with the (stand-in) engine into the save folder.
class TestHandOver : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        TestEnv::resetFramework();
        XTaskStore::resetForTesting();
        QFile::remove(XTaskStore::configFilePath("download"));
        QFile::remove(XTaskStore::configFilePath("convert"));
        // Type 0 gives a fake download that the test ends by hand with finish(); every other type
        // gives the real conversion task. A non-empty id is passed on to the constructor, an empty
        // one selects the default constructor.
        XTaskStore::setTaskFactory([](int type, const QString& id) -> XTask* {
            if (type == 0)
                return id.isEmpty() ? new FakeDownload : new FakeDownload(id);
            return id.isEmpty() ? new XConvertTask : new XConvertTask(id);
        });
        m_dir.reset(new QTemporaryDir);
        const QString app = m_dir->filePath("app");
        QDir().mkpath(app + "/Profiles");
        QVERIFY(QFile::link(StandIn::program(), app + "/trx"));
        QFile profile(app + "/Profiles/test-mp4.prf");
        QVERIFY(profile.open(QIODevice::WriteOnly));
        profile.write("[Profile]\nID=test-mp4\nName=Test\nSName=MP4\nFormat=mp4\nExt=mp4\nType=1\n"
                      "[Items]\nvcodec=h264\ns=320x240\n");
        profile.close();
        qputenv("CLIPFETCH_APP_DIR", QFile::encodeName(app));
        XPref_Task::instance()->setMaxConvertNum(1);
        XPref_General::instance()->setAutoDelTemp(false);
        m_model = new XTaskModel;
        XTaskContrl::instance()->resetForTesting();
        XTaskContrl::instance()->setModel(m_model);
        QDir().mkpath(m_dir->filePath("temp"));
        m_downloaded = MediaSamples::make(m_dir->filePath("temp"), *MediaSamples::find("clip.flv"));
        QVERIFY(!m_downloaded.isEmpty());
    }
    void cleanup()
    {
        // The tasks are stopped while the model that lists them still exists.
        XTaskContrl::instance()->stopAllTasks();
        delete m_model;
        m_model = nullptr;
        XTaskContrl::instance()->resetForTesting();
        XTaskStore::resetForTesting();
        XTaskStore::setTaskFactory({});
        qputenv("CLIPFETCH_APP_DIR", QFile::encodeName(TestEnv::appDir()));
        QVERIFY(ChildCheck::noChildren());
    }

    void finishedDownloadIsConverted_data()
    {
        QTest::addColumn<int>("engineExit");
        QTest::addColumn<int>("result");
        QTest::newRow("converted") << 0 << 1;
        // The engine's exit code does not show up in the task: exit 3 becomes result -994, exit 0
        // becomes 1.
        QTest::newRow("conversion fails") << 3 << -994;
    }
    void finishedDownloadIsConverted()
    {
        QFETCH(int, engineExit);
        QFETCH(int, result);
        StandIn::configure(m_dir->filePath("record"), "plain", 300, engineExit);
        // The cast relies on the factory set in init(), which makes a FakeDownload for type 0.
        auto* d = static_cast<FakeDownload*>(m_model->addTask(QStringLiteral("http://127.0.0.1/v"), 0));
        d->setProfileId(QStringLiteral("test-mp4"));
        d->setSavePath(m_dir->filePath("save"));
        d->setTempSavePath(m_dir->filePath("temp"));
        d->setTitle(QStringLiteral("Clip"));
        d->setFileName(m_downloaded);
        QSignalSpy finished(XTaskContrl::instance(), &XTaskContrl::tasksFinished);
        XTaskContrl::instance()->startTask(d);
        d->finish(1);

        // There is no wait after finish(1): the conversion must be listed and already converting
        // when that call returns.
        auto* c = qobject_cast<XConvertTask*>(m_model->findTask(d->associateId()));
        QVERIFY(c);
        QCOMPARE(c->associateId(), d->id());
        QCOMPARE(c->status(), XTask::STATUS_CONVERTING);
        QVERIFY(Waiting::until([&] { return c->status() == XTask::STATUS_STOPPED; }));
        QCOMPARE(c->result(), result);
        // Download and conversion together give one signal; a separate one for the download alone
        // would make this 2.
        QCOMPARE(finished.count(), 1);
        const QStringList saved = QDir(m_dir->filePath("save")).entryList(QDir::Files);
        // The name is the title "Clip" plus the profile's Ext, mp4. After a failure the folder
        // must hold no file, not even a partial one.
        QCOMPARE(saved, result == 1 ? QStringList{"Clip.mp4"} : QStringList());
        if (result == 1)
            QCOMPARE(c->fileName(), m_dir->filePath("save/Clip.mp4"));
        // the engine read the downloaded file itself
        const QStringList run = StandIn::runs(m_dir->filePath("record")).last();
        QCOMPARE(run.at(run.indexOf("-i") + 1), m_downloaded);
    }

private:
    QScopedPointer<QTemporaryDir> m_dir;
    XTaskModel* m_model = nullptr;
    QString m_downloaded;
};

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
