/*
 * Tests the stored task list from both ends: they put INI text at the store's path, or build tasks
 * through the store, then check the tasks in memory, the bytes on disk or both. The store is a
 * shared singleton, so input files and factories go in before instance() is first asked for, and
 * resetForTesting() followed by instance() plays the part of a program restart. Kind 0 is a
 * download and kind 1 a conversion, and each has a list file of its own in one config folder.
 * init() empties that folder before a test runs. Saved text is checked with the small parsers
 * here, with QSettings or byte for byte, not by reloading it through the store alone.
 */
#include "DownloadResumeRecord.h"
#include "FakeTasks.h"
#include "Ox.h"
#include "TaskListAutoSave.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "XTaskStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Takes the folder from the path of the download list. The conversion list and the resume records
// are reached through the same configFilePath(), and the two lists lie side by side in this
// folder.
QString configDir() { return QFileInfo(XTaskStore::configFilePath(QStringLiteral("download"))).absolutePath(); }

// The INI text as our own reader sees it: "group/key" -> raw value text,
// independent of QSettings.
QMap<QString, QString> parseIni(const QByteArray& text)
{
    // Values stay raw, with their quotes and escapes, so an expected title here reads "\"Third,
    // with a comma\"". A key that comes twice in a group keeps its last value.
    QMap<QString, QString> values;
    QString group;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        values.insert(group + QLatin1Char('/') + line.left(eq), line.mid(eq + 1));
    }
    return values;
}

// Gives the group names in file order and keeps duplicates, which the sorted map of parseIni()
// cannot show. That lets a test see whether a save moved, repeated or dropped a group.
QStringList groupsOf(const QByteArray& text)
{
    QStringList groups;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        // Drops the first and last character, so "[other]" becomes "other". This counts on the
        // header closing with ']' at the end of the trimmed line.
        if (line.startsWith(QLatin1Char('[')))
            groups << line.mid(1, line.size() - 2);
    }
    return groups;
}

// A task file of an earlier run: five downloads, in the layout other
// programs read too.
const char* const EarlierDownloads = R"([download]
count=5

[download_0]
id=1700000000_00001_{11111111-1111-1111-1111-111111111111}
associateId=1700000050_00001_{99999999-9999-9999-9999-999999999999}
srcUrl=
url=http://www.youtube.com/watch?v=aaa
title=First clip
savePath=/videos/save
tempSavePath=/videos/save/temp
profileId=mp4-default
fileName=/videos/save/temp/First clip.flv
thumbFileName=/videos/save/temp/1700000000_00001.jpg
fileSize=5000000000
duration=75
result=1
visible=false

[download_1]
id=1700000000_00002_{22222222-2222-2222-2222-222222222222}
associateId=
srcUrl=http://www.dailymotion.com/video/xyz
url=http://proxy-12.dailymotion.com/stream/xyz.flv?token=t
title=Second
savePath=/videos/save
tempSavePath=
profileId=
fileName=
thumbFileName=
fileSize=0
duration=0
result=-998
visible=true

[download_2]
id=1700000000_00003_{33333333-3333-3333-3333-333333333333}
associateId=
srcUrl=http://vimeo.com/12345
url=http://av.vimeo.com/stream/12345.mp4
title="Third, with a comma"
savePath=/videos/save
tempSavePath=
profileId=
fileName=
thumbFileName=
fileSize=0
duration=0
result=0
visible=true

[download_3]
id=1700000000_00004_{44444444-4444-4444-4444-444444444444}
associateId=
srcUrl=
url=http://www.youtube.com/watch?v=ddd
title=Fourth
savePath=/videos/save
tempSavePath=
profileId=
fileName=
thumbFileName=
fileSize=0
duration=0
result=0
visible=true

[download_4]
id=1700000000_00005_{55555555-5555-5555-5555-555555555555}
associateId=
srcUrl=
url=http://www.youtube.com/watch?v=eee
title=Fifth
savePath=/videos/save
tempSavePath=
profileId=
fileName=
thumbFileName=
fileSize=0
duration=0
result=0
visible=true
)";

// The one conversion and the first download of EarlierDownloads name each other in associateId,
// and the conversion's url is that download's fileName. Tests about linked tasks need both files
// written together, and these ids must change in step.
const char* const EarlierConverts = R"([convert]
count=1

[convert_0]
id=1700000050_00001_{99999999-9999-9999-9999-999999999999}
associateId=1700000000_00001_{11111111-1111-1111-1111-111111111111}
srcUrl=
url=/videos/save/temp/First clip.flv
title=First clip
savePath=/videos/save
tempSavePath=
profileId=mp4-default
fileName=/videos/save/First clip.mp4
thumbFileName=
fileSize=1234
duration=75
result=1
visible=true
)";
}

// Qt Test runs the private slots in the order they are declared, with init() before and cleanup()
// after each test, and again for each row of a test that has a _data slot. No row sees the list of
// the row before it.
class TestTaskStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void configFileLocation();
    void emptyWhenNoFiles();
    void loadEarlierRun();
    void kindThatCannotBeMadeIsNotOverwritten();
    void resumeRecordsFollowTheList();
    void taskFileThatIsALinkIsReplaced_data();
    void taskFileThatIsALinkIsReplaced();
    void restoredTasksAreStoppedAndTouchNoFile();
    void saveBackAfterRemovalThroughLinkedTask();
    void saveKeepsWhatOthersWrote();
    void foreignFormsReadAsQSettingsReadsThem_data();
    void foreignFormsReadAsQSettingsReadsThem();
    void roundTripOfEveryField_data();
    void roundTripOfEveryField();
    void fileBytes();
    void brokenGroupIsSkipped();
    void hugeCountStaysCheap();
    void duplicateIdLoadsOnce();
    void writesAreAtomic();
    void rowsAndLookups();
    void findByUrl();
    void createTaskKinds_data();
    void createTaskKinds();
    void removeTask();
    void removeStopsWriterBeforeDeleting();
    void autoSaveAfterChanges();
    void progressAloneSavesNothing();
    void changesReachTheFileWithinSeconds();
    void storedPathsStayInTheirFolders_data();
    void storedPathsStayInTheirFolders();
    void idsThatArePathsAreSkipped();

private:
    // Owned by the fixture and held for its lifetime, not called directly. A test may delete it
    // early if it also sets the pointer to null, since cleanup() deletes it again.
    FakeTaskFactory* m_factory = nullptr;
};

// The store is reset before the folder is removed, so a list left over from the previous test is
// gone before its files are. The factory comes after that and before any test asks for tasks.
void TestTaskStore::init()
{
    TestEnv::resetFramework();
    XTaskStore::resetForTesting();
    QDir(configDir()).removeRecursively();
    m_factory = new FakeTaskFactory;
    // Set again for each test because two of them change the delays. A quiet time of 3000 ms also
    // keeps a timed save from landing in the middle of a short test, so what is on disk comes from
    // an explicit saveAll().
    TaskListAutoSave::setDelays(3000, 15000);
}

// The order mirrors init(): the store and the tasks it holds go first, then the factory that made
// them. Deleting a null pointer does nothing, which covers a test that has already dropped the
// factory.
void TestTaskStore::cleanup()
{
    XTaskStore::resetForTesting();
    delete m_factory;
    m_factory = nullptr;
}

// init() has removed the config folder, so finding it here shows that asking for the path creates
// it. Callers can open the returned path for writing without making the folder first.
void TestTaskStore::configFileLocation()
{
    const QString path = XTaskStore::configFilePath(QStringLiteral("convert"));
    QCOMPARE(path, QDir(Ox::appDataPath()).absoluteFilePath(QStringLiteral("config/convert.ini")));
    QVERIFY(QFileInfo(QFileInfo(path).absolutePath()).isDir());
}

// Row 0 of an empty list and row -1 both give null, so callers can test the pointer and need not
// check the range beforehand.
void TestTaskStore::emptyWhenNoFiles()
{
    XTaskStore* store = XTaskStore::instance();
    QCOMPARE(store->count(), 0);
    QVERIFY(!store->taskAt(0));
    QVERIFY(!store->taskAt(-1));
}

// A program that starts without the library that makes conversions must
// not drop them from the file: it leaves the file as it found it.
void TestTaskStore::kindThatCannotBeMadeIsNotOverwritten()
{
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"), EarlierDownloads));
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("convert"), EarlierConverts));
    const QByteArray before = TestFiles::read(XTaskStore::configFilePath("convert"));
    // The fake factory leaves before the special one goes in, and the null pointer keeps cleanup()
    // from deleting it a second time.
    delete m_factory;
    m_factory = nullptr;
    // Returning null for kind 1 plays a program that cannot make conversions. An empty id asks for
    // a fresh task that picks its own; a filled one is the id stored in the file.
    XTaskStore::setTaskFactory([](int type, const QString& id) -> XTask* {
        return type == 0 ? (id.isEmpty() ? new FakeDownload : new FakeDownload(id)) : nullptr;
    });
    XTaskStore* store = XTaskStore::instance();
    QCOMPARE(store->countOf(1), 0);
    // The new download gives saveAll() something to write. The conversions loaded as 0 tasks, so
    // writing their list as well would put count=0 over the one stored conversion; the byte
    // comparison below rules that out.
    QVERIFY(store->createTask(QStringLiteral("http://www.youtube.com/watch?v=new"), 0));
    store->saveAll();
    QCOMPARE(TestFiles::read(XTaskStore::configFilePath("convert")), before);
    QVERIFY(TestFiles::read(XTaskStore::configFilePath("download")).contains("watch?v=new"));
    // The store goes first, so no list is alive while its factory is taken away. The empty factory
    // then puts the real kinds back.
    XTaskStore::resetForTesting();
    XTaskStore::setTaskFactory({});
}

// The next load of the list keeps the records of the downloads it holds,
// finished ones included (a record shows which video is the task's own),
// and drops those of tasks that are gone. A finished download's record
// waits for the next save of the list, which names its file.
void TestTaskStore::resumeRecordsFollowTheList()
{
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"), EarlierDownloads));
    const QString finished = QStringLiteral("1700000000_00001_{11111111-1111-1111-1111-111111111111}");
    const QString failed = QStringLiteral("1700000000_00002_{22222222-2222-2222-2222-222222222222}");
    // EarlierDownloads has no task with this id, so its record belongs to nothing from the start.
    const QString gone = QStringLiteral("1600000000_00009_{33333333-3333-3333-3333-333333333333}");
    DownloadResumeRecord record;
    record.etag = "\"v1\"";
    record.total = 1000;
    for (const QString& id : {finished, failed, gone})
        DownloadResumeRecord::save(id, record);
    // The records are saved before this first instance() because the clearing out happens when the
    // list is loaded. A record added for an unknown id afterwards would not be tested by this.
    XTaskStore* store = XTaskStore::instance();
    QCOMPARE(store->taskAt(0)->id(), finished);
    QCOMPARE(store->taskAt(1)->id(), failed);
    QCOMPARE(DownloadResumeRecord::load(finished), record);
    QCOMPARE(DownloadResumeRecord::load(failed), record);
    // An absent record loads as a default one, so comparing with an empty DownloadResumeRecord
    // means "not there".
    QCOMPARE(DownloadResumeRecord::load(gone), DownloadResumeRecord());
    const QString path = XTaskStore::configFilePath("resume");
    // The record file holds ids as the hex of their UTF-8 bytes, so a search for the plain id
    // would find nothing and this check would pass for the wrong reason. An id starting with "17"
    // is looked up as "3137".
    QVERIFY(!TestFiles::read(path).contains(gone.toUtf8().toHex()));
    QVERIFY(TestFiles::read(path).contains(failed.toUtf8().toHex()));

    // Forgotten at once for this run, written with the next record.
    DownloadResumeRecord::remove(failed);
    QCOMPARE(DownloadResumeRecord::load(failed), DownloadResumeRecord());
    DownloadResumeRecord video = record;
    video.file = QStringLiteral("/videos/save/temp/First clip.flv");
    DownloadResumeRecord::saveLater(finished, video);
    QCOMPARE(DownloadResumeRecord::load(finished), video);
    // Memory and disk differ on purpose at this point: load() already gives the new state of both
    // records, while the file still has the removed id and lacks the new file name. saveAll()
    // brings the file up to date in one go.
    QVERIFY(TestFiles::read(path).contains(failed.toUtf8().toHex()));
    QVERIFY(!TestFiles::read(path).contains("First clip"));
    store->saveAll();
    QVERIFY(!TestFiles::read(path).contains(failed.toUtf8().toHex()));
    QVERIFY(TestFiles::read(path).contains("First clip"));
}

// The first target is a valid list of five tasks, the second has no [download] group at all. The
// link has to be replaced whether or not its target reads as a list.
void TestTaskStore::taskFileThatIsALinkIsReplaced_data()
{
    QTest::addColumn<QByteArray>("victim");
    QTest::newRow("to a task file of our own form") << QByteArray(EarlierDownloads);
    QTest::newRow("to a file of another form") << QByteArray("; notes\n[section]\nkey = \"quoted, value\"\n");
}

// A link at a task file's name is replaced by the list; the file it points
// to is read as the list, never written, and what else it holds is not
// carried into the list.
void TestTaskStore::taskFileThatIsALinkIsReplaced()
{
    QFETCH(QByteArray, victim);
    // The target lies one level above the config folder, out of reach of the clearing in init(),
    // which is why the test removes it by hand at the end.
    const QString victimPath = QDir(configDir()).absoluteFilePath(QStringLiteral("../victim.ini"));
    QVERIFY(TestFiles::write(victimPath, victim));
    // Reading by others is granted beforehand because a saved list is readable by its owner alone.
    // If the save set its permissions through the link, this bit would vanish from the target and
    // the check below would fail.
    QVERIFY(QFile::setPermissions(victimPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const QString list = XTaskStore::configFilePath("download");
    QVERIFY(QFile::link(victimPath, list));
    XTaskStore* store = XTaskStore::instance();
    QVERIFY(store->createTask(QStringLiteral("http://www.youtube.com/watch?v=new"), 0));
    store->saveAll();
    QCOMPARE(TestFiles::read(victimPath), victim);
    QCOMPARE(QFileInfo(victimPath).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    QVERIFY(!QFileInfo(list).isSymLink());
    QVERIFY(TestFiles::read(list).contains("watch?v=new"));
    // This matters for the second row. In a regular list file unknown groups survive a save, as
    // saveKeepsWhatOthersWrote() checks, but text that came through a link must not.
    QVERIFY(!TestFiles::read(list).contains("[section]"));
    QFile::remove(victimPath);
}

void TestTaskStore::loadEarlierRun()
{
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"), EarlierDownloads));
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("convert"), EarlierConverts));
    XTaskStore* store = XTaskStore::instance();
    // Five downloads and one conversion make 6. Asking for kind 7 gives the number of conversions,
    // not 0 and not an error.
    QCOMPARE(store->count(), 6);
    QCOMPARE(store->countOf(0), 5);
    QCOMPARE(store->countOf(1), 1);
    QCOMPARE(store->countOf(7), 1);

    XTask* first = store->taskAt(0);
    QCOMPARE(first->id(), QStringLiteral("1700000000_00001_{11111111-1111-1111-1111-111111111111}"));
    QCOMPARE(first->taskType(), 0);
    // The size is above 4294967295, the largest unsigned 32-bit value. Cut to 32 bits anywhere on
    // the way it would come back as 705032704.
    QCOMPARE(first->fileSize(), Q_INT64_C(5000000000));
    QCOMPARE(first->duration(), 75);
    QCOMPARE(first->result(), 1);
    QVERIFY(!first->isVisible());
    QCOMPARE(first->tempSavePath(), QStringLiteral("/videos/save/temp"));
    QCOMPARE(first->fileName(), QStringLiteral("/videos/save/temp/First clip.flv"));

    // A page that can be captured in the background comes back as the url.
    XTask* second = store->taskAt(1);
    // The file holds the proxy-12 stream as url and the page as srcUrl; after loading both give
    // the page. The third task below has a srcUrl too, yet keeps its stored stream address.
    QCOMPARE(second->url(), QStringLiteral("http://www.dailymotion.com/video/xyz"));
    QCOMPARE(second->srcUrl(), QStringLiteral("http://www.dailymotion.com/video/xyz"));
    QCOMPARE(second->result(), -998);
    // A site that only plays in the user's browser keeps the stream.
    XTask* third = store->taskAt(2);
    QCOMPARE(third->url(), QStringLiteral("http://av.vimeo.com/stream/12345.mp4"));
    // The quotes in the file are INI quoting around the comma and not part of the title.
    QCOMPARE(third->title(), QStringLiteral("Third, with a comma"));
    QCOMPARE(store->taskAt(3)->url(), QStringLiteral("http://www.youtube.com/watch?v=ddd"));

    // Downloads fill rows 0 to 4, so the only conversion is at row 5, whatever its number within
    // its own file.
    XTask* conversion = store->taskAt(5);
    QCOMPARE(conversion->taskType(), 1);
    QCOMPARE(conversion->associateId(), first->id());
    // The link is followed from both ends, which works only when the two files are loaded into one
    // list.
    QCOMPARE(store->findTask(first->associateId()), conversion);
}

void TestTaskStore::restoredTasksAreStoppedAndTouchNoFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("save/Old name.mp4");
    QVERIFY(TestFiles::write(file, "video"));
    // The stored title and savePath disagree with the real file name and folder. A load that
    // renamed or moved the file to match, or created the missing folder, would show in the checks
    // below.
    QByteArray text = "[download]\ncount=1\n[download_0]\nid=1_00001_{a}\ntitle=New name\nsavePath="
        + dir.filePath("elsewhere").toUtf8() + "\ntempSavePath=" + dir.filePath("save").toUtf8()
        + "\nfileName=" + file.toUtf8() + "\nresult=1\nvisible=true\n";
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"), text));
    XTask* task = XTaskStore::instance()->taskAt(0);
    QVERIFY(task);
    // A restored task is stopped at progress 0 even when it had finished. That it finished is told
    // by result, which keeps its stored 1.
    QCOMPARE(task->status(), XTask::STATUS_STOPPED);
    QCOMPARE(task->progress(), 0);
    QCOMPARE(task->result(), 1);
    QCOMPARE(task->fileName(), file);
    QCOMPARE(TestFiles::read(file), QByteArray("video"));
    QVERIFY(!QFileInfo::exists(dir.filePath("elsewhere")));
}

void TestTaskStore::saveBackAfterRemovalThroughLinkedTask()
{
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"), EarlierDownloads));
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("convert"), EarlierConverts));
    XTaskStore* store = XTaskStore::instance();
    const QString conversionId = store->taskAt(5)->id();
    const QString downloadId = store->taskAt(0)->id();
    // Removing the conversion marks its download removed: it stays in
    // memory, is no longer found by address and is left out of the save.
    QCOMPARE(store->removeTask(conversionId), 0);
    // Six tasks less the deleted conversion leave 5: the download that was marked removed still
    // counts and can still be found by id.
    QCOMPARE(store->count(), 5);
    QVERIFY(store->findTask(downloadId)->isRemoved());
    QVERIFY(!store->findTaskByUrl(QStringLiteral("http://www.youtube.com/watch?v=aaa")));
    store->saveAll();

    const QByteArray text = TestFiles::read(XTaskStore::configFilePath("download"));
    const QMap<QString, QString> ini = parseIni(text);
    // Five downloads less the marked one give 4, and the rest move up a group: the old download_1
    // is saved as download_0 and the old download_4 as download_3. A count of 4 covers the groups
    // 0 to 3, so what remains in download_4 is ignored on the next load.
    QCOMPARE(ini.value("download/count"), QStringLiteral("4"));
    QCOMPARE(ini.value("download_0/id"), QStringLiteral("1700000000_00002_{22222222-2222-2222-2222-222222222222}"));
    QCOMPARE(ini.value("download_3/id"), QStringLiteral("1700000000_00005_{55555555-5555-5555-5555-555555555555}"));
    // The old last group stays in the file and is never read back.
    QCOMPARE(ini.value("download_4/id"), QStringLiteral("1700000000_00005_{55555555-5555-5555-5555-555555555555}"));
    // The second task's url is saved as the page it came back as.
    QCOMPARE(ini.value("download_0/url"), QStringLiteral("http://www.dailymotion.com/video/xyz"));
    QCOMPARE(ini.value("download_0/result"), QStringLiteral("-998"));
    QCOMPARE(ini.value("download_0/visible"), QStringLiteral("true"));
    QCOMPARE(ini.value("download_1/title"), QStringLiteral("\"Third, with a comma\""));
    QCOMPARE(ini.value("download_1/fileSize"), QStringLiteral("0"));
    for (const QString& key : {"id", "associateId", "srcUrl", "url", "title", "savePath", "tempSavePath", "profileId",
                               "fileName", "thumbFileName", "fileSize", "duration", "result", "visible"})
        QVERIFY2(ini.contains("download_2/" + key), qPrintable(key));
    // Status and progress belong to the running program and are not stored, which is why a
    // restored task starts out stopped at 0.
    QVERIFY(!ini.contains("download_2/status"));
    QVERIFY(!ini.contains("download_2/progress"));

    const QMap<QString, QString> converts = parseIni(TestFiles::read(XTaskStore::configFilePath("convert")));
    // A list that has become empty is written with count=0. Leaving its file alone would bring the
    // removed conversion back at the next start.
    QCOMPARE(converts.value("convert/count"), QStringLiteral("0"));

    // From here on the test acts as the next program start. The download that was only marked is
    // now gone by id as well, because the save left it out.
    XTaskStore::resetForTesting();
    store = XTaskStore::instance();
    QCOMPARE(store->countOf(0), 4);
    QCOMPARE(store->countOf(1), 0);
    QVERIFY(!store->findTask(downloadId));
}

// Keys and groups the program does not write stay in the file, as they
// did when QSettings merged the save into it.
void TestTaskStore::saveKeepsWhatOthersWrote()
{
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"),
                             "[download]\ncount=2\n\n[download_0]\nid=1_00001_{a}\nurl=http://a\nvisible=true\n"
                             "zz=\"kept, as it was\"\n\n[download_1]\nid=1_00002_{b}\nvisible=true\n\n"
                             "[download_7]\nid=1_00007_{old}\n\n[other]\nk=1\n"));
    XTaskStore* store = XTaskStore::instance();
    QCOMPARE(store->count(), 2);
    // With {a} removed, {b} moves from download_1 to download_0.
    QCOMPARE(store->removeTask(store->taskAt(0)->id()), 0);
    store->saveAll();
    const QString path = XTaskStore::configFilePath("download");
    const QSettings ini(path, QSettings::IniFormat);
    QCOMPARE(ini.value("download/count").toInt(), 1);
    QCOMPARE(ini.value("download_0/id").toString(), QStringLiteral("1_00002_{b}"));
    // The unknown key stays with the group number and does not follow its task: "zz" stood next to
    // {a} and now stands next to {b}.
    QCOMPARE(ini.value("download_0/zz").toString(), QStringLiteral("kept, as it was"));
    // With count=1 the groups download_1 and download_7 lie beyond the list. They keep their old
    // text, so {b} appears twice in the file but loads once.
    QCOMPARE(ini.value("download_1/id").toString(), QStringLiteral("1_00002_{b}"));
    QCOMPARE(ini.value("download_7/id").toString(), QStringLiteral("1_00007_{old}"));
    QCOMPARE(ini.value("other/k").toString(), QStringLiteral("1"));
    // The save fills in existing groups where they stand: the order is that of the input and no
    // group is added.
    QCOMPARE(groupsOf(TestFiles::read(path)),
             QStringList({"download", "download_0", "download_1", "download_7", "other"}));
}

// Files edited by hand or written by others may use forms the program
// never writes: they read as QSettings reads them, and a save keeps them
// readable.
void TestTaskStore::foreignFormsReadAsQSettingsReadsThem_data()
{
    // The rows cover spaces around '=', carriage returns, "1" for true, an @Variant size and octal
    // escapes, where \101 is 'A'. QSettings takes an unquoted comma as a list, and a list of two
    // has no string form, so the title expected in that row is empty.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("comments and blanks") << QByteArray("; written by hand\n[download]\ncount = 1\n[download_0]\n"
                                                         "id = 1_00001_{a}\ntitle = plain title \nvisible=true\n");
    QTest::newRow("CRLF") << QByteArray("[download]\r\ncount=1\r\n[download_0]\r\nid=1_00001_{a}\r\n"
                                        "title=\"x\"\r\nvisible=1\r\n");
    QTest::newRow("unquoted comma") << QByteArray("[download]\ncount=1\n[download_0]\nid=1_00001_{a}\n"
                                                  "title=one, two\nfileSize=@Variant(\\0\\0\\0\\x4\\0\\0\\0\\0\\0\\0\\0\\x5)\n");
    QTest::newRow("UTF-8 and octal") << QByteArray("[download]\ncount=1\n[download_0]\nid=1_00001_{a}\n"
                                                   "title=\xc3\xbc \\101\nvisible=false\n");
}

void TestTaskStore::foreignFormsReadAsQSettingsReadsThem()
{
    QFETCH(QByteArray, text);
    const QString path = XTaskStore::configFilePath("download");
    QVERIFY(TestFiles::write(path, text));
    XTask* task = XTaskStore::instance()->taskAt(0);
    QVERIFY(task);
    // The expected values come from QSettings itself, so no row has to spell them out. It is
    // opened before saveAll(), while the file still has its foreign form. Keys a row leaves out
    // read as 0 or false on both sides.
    const QSettings reference(path, QSettings::IniFormat);
    QCOMPARE(task->id(), reference.value("download_0/id").toString());
    QCOMPARE(task->title(), reference.value("download_0/title").toString());
    QCOMPARE(task->fileSize(), reference.value("download_0/fileSize").toLongLong());
    QCOMPARE(task->isVisible(), reference.value("download_0/visible").toBool());
    // The save may write the title in another form than it found. What has to survive is its value
    // after a reload.
    const QString title = task->title();
    XTaskStore::instance()->saveAll();
    XTaskStore::resetForTesting();
    QCOMPARE(XTaskStore::instance()->taskAt(0)->title(), title);
}

// The rows carry characters with a meaning in INI text (comma, quote, semicolon, '=', brackets,
// '#'), text beyond Latin-1, negative results and a size above 32 bits. The path goes into several
// fields at once, the conversion's url among them.
void TestTaskStore::roundTripOfEveryField_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("visible");
    QTest::newRow("plain") << "Clip" << "/v/a" << qint64(1) << 1 << true;
    QTest::newRow("comma and quotes") << "a, \"b\"; c=d" << "/v/x, y" << qint64(0) << 0 << false;
    QTest::newRow("non-Latin") << QString::fromUtf8("ビデオ ü") << QString::fromUtf8("/v/ü") << qint64(1) << -1996 << true;
    QTest::newRow("large file") << "big" << "/v" << Q_INT64_C(9000000000000) << -994 << true;
    QTest::newRow("brackets and hash") << "[x] #1 ;y" << "/v/[g]" << qint64(7) << -995 << true;
}

void TestTaskStore::roundTripOfEveryField()
{
    QFETCH(QString, title);
    QFETCH(QString, path);
    QFETCH(qint64, size);
    QFETCH(int, result);
    QFETCH(bool, visible);
    XTaskStore* store = XTaskStore::instance();
    XTask* d = store->createTask(QStringLiteral("http://www.youtube.com/watch?v=1"), 0);
    XTask* c = store->createTask(path + "/in.flv", 1);
    d->setAssociateId(c->id());
    // With this srcUrl the stored url is expected back unchanged. A page such as the dailymotion
    // one in loadEarlierRun() would take the place of the url on loading and break the comparison
    // below.
    d->setSrcUrl(QStringLiteral("http://vimeo.com/1"));
    d->setTitle(title);
    d->setSavePath(path);
    d->setTempSavePath(path + "/temp");
    d->setProfileId(QStringLiteral("p:1"));
    // The file and the thumbnail lie below tempSavePath because a name outside the task's folders
    // is dropped on loading, as storedPathsStayInTheirFolders() checks.
    d->setFileName(path + "/temp/f.flv");
    d->setThumbFileName(path + "/temp/t.jpg");
    d->setFileSize(size);
    d->setDuration(3725);
    d->setResult(result);
    d->setVisible(visible);
    // Progress 55 and the downloading status are set so that they can be seen not to come back:
    // the reloaded task shows 0 and stopped.
    d->setProgress(55);
    d->setStatus(XTask::STATUS_DOWNLOADING);
    // The ids are copied out because the task pointers are not used past the reset below; the
    // tasks are looked up anew in the next store.
    const QString id = d->id();
    const QString conversionId = c->id();
    store->saveAll();

    XTaskStore::resetForTesting();
    XTask* back = XTaskStore::instance()->findTask(id);
    QVERIFY(back);
    QCOMPARE(back->associateId(), conversionId);
    QCOMPARE(back->srcUrl(), QStringLiteral("http://vimeo.com/1"));
    QCOMPARE(back->url(), QStringLiteral("http://www.youtube.com/watch?v=1"));
    QCOMPARE(back->title(), title);
    QCOMPARE(back->savePath(), path);
    QCOMPARE(back->tempSavePath(), path + "/temp");
    QCOMPARE(back->profileId(), QStringLiteral("p:1"));
    QCOMPARE(back->fileName(), path + "/temp/f.flv");
    QCOMPARE(back->thumbFileName(), path + "/temp/t.jpg");
    QCOMPARE(back->fileSize(), size);
    QCOMPARE(back->duration(), 3725);
    QCOMPARE(back->result(), result);
    QCOMPARE(back->isVisible(), visible);
    QCOMPARE(back->progress(), 0);
    QCOMPARE(back->status(), XTask::STATUS_STOPPED);
    // One download takes row 0, so the conversion is at row 1 although it belongs to another file.
    QCOMPARE(XTaskStore::instance()->taskAt(1)->url(), path + "/in.flv");
}

// The exact text other programs read: one group per task, the count in the
// group of the kind, Qt's INI quoting and escapes.
void TestTaskStore::fileBytes()
{
    // A fixed id makes the whole file predictable. It also limits the test to a single task, since
    // a second one would get the same id.
    XTaskStore::setTaskFactory([](int, const QString&) -> XTask* { return new FakeDownload("1_00001_{a}"); });
    XTaskStore* store = XTaskStore::instance();
    XTask* task = store->createTask(QStringLiteral("http://www.youtube.com/watch?v=x"), 0);
    task->setTitle(QString::fromUtf8("Clip, one \u00fc"));
    task->setSavePath(QStringLiteral("/v"));
    task->setFileName(QStringLiteral("/v/a b.flv"));
    task->setFileSize(Q_INT64_C(5000000000));
    task->setDuration(75);
    task->setResult(1);
    task->setVisible(false);
    task->setProgress(50);
    store->saveAll();
    // The keys are in alphabetical order, and empty fields are written as "key=". The title is
    // quoted for its comma, with the u-umlaut as \xfc, and the url is quoted for its '='; a space
    // alone, as in "/v/a b.flv", needs no quotes. The progress of 50 does not appear.
    const QByteArray expected = "[download]\n"
                                "count=1\n"
                                "\n"
                                "[download_0]\n"
                                "associateId=\n"
                                "duration=75\n"
                                "fileName=/v/a b.flv\n"
                                "fileSize=5000000000\n"
                                "id=1_00001_{a}\n"
                                "profileId=\n"
                                "result=1\n"
                                "savePath=/v\n"
                                "srcUrl=\n"
                                "tempSavePath=\n"
                                "thumbFileName=\n"
                                "title=\"Clip, one \\xfc\"\n"
                                "url=\"http://www.youtube.com/watch?v=x\"\n"
                                "visible=false\n";
    QCOMPARE(TestFiles::read(XTaskStore::configFilePath("download")), expected);
    // A list without tasks still gets its file, with a count of 0 and no task groups.
    QCOMPARE(TestFiles::read(XTaskStore::configFilePath("convert")), QByteArray("[convert]\ncount=0\n"));
}

void TestTaskStore::brokenGroupIsSkipped()
{
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"),
                             "[download]\ncount=4\n"
                             "[download_0]\nid=1_00001_{a}\nurl=http://a\nvisible=true\n"
                             "[download_1]\nurl=http://no-id\ntitle=broken\n"
                             "[download_2]\nid=\nurl=http://empty-id\n"
                             "[download_3]\nid=1_00004_{d}\nurl=http://d\n"));
    XTaskStore* store = XTaskStore::instance();
    // Of the four groups, one has no id key and one has an empty id. Both are left out and the
    // rows close up, so {d} from download_3 is at row 1.
    QCOMPARE(store->count(), 2);
    QCOMPARE(store->taskAt(0)->url(), QStringLiteral("http://a"));
    QCOMPARE(store->taskAt(1)->url(), QStringLiteral("http://d"));
    // A group without "visible" gives a hidden task.
    QVERIFY(!store->taskAt(1)->isVisible());
    // The next save closes the gap; nothing after the broken group is lost.
    store->saveAll();
    const QMap<QString, QString> ini = parseIni(TestFiles::read(XTaskStore::configFilePath("download")));
    QCOMPARE(ini.value("download/count"), QStringLiteral("2"));
    // {d} is now written as download_1, where download_3 held it before, and the count drops from
    // 4 to 2.
    QCOMPARE(ini.value("download_1/id"), QStringLiteral("1_00004_{d}"));
}

void TestTaskStore::hugeCountStaysCheap()
{
    // The count is only an upper limit: the groups that exist have to drive the loading, since
    // trying two billion names one by one would stall the start. Group 7 is below the count and
    // loads. "download_0007" is not another spelling of it and must not add a second task.
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"),
                             "[download]\ncount=2000000000\n[download_7]\nid=1_00007_{g}\n[download_0007]\nid=bad\n"));
    XTaskStore* store = XTaskStore::instance();
    QCOMPARE(store->count(), 1);
    QCOMPARE(store->taskAt(0)->id(), QStringLiteral("1_00007_{g}"));
    XTaskStore::resetForTesting();
    // A negative count means an empty list, even though download_0 exists and is well formed.
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"), "[download]\ncount=-3\n[download_0]\nid=1_00001_{a}\n"));
    QCOMPARE(XTaskStore::instance()->count(), 0);
}

// Ids are the keys for lookups and removal, so two tasks must not share one. The group that comes
// first in the file wins, and the later one is left out along with its title.
void TestTaskStore::duplicateIdLoadsOnce()
{
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"),
                             "[download]\ncount=2\n[download_0]\nid=1_00001_{a}\ntitle=first\n"
                             "[download_1]\nid=1_00001_{a}\ntitle=second\n"));
    XTaskStore* store = XTaskStore::instance();
    QCOMPARE(store->count(), 1);
    QCOMPARE(store->taskAt(0)->title(), QStringLiteral("first"));
}

void TestTaskStore::writesAreAtomic()
{
    XTaskStore* store = XTaskStore::instance();
    store->createTask(QStringLiteral("http://a"), 0);
    store->saveAll();
    const QString path = XTaskStore::configFilePath("download");
    // The inode number tells the two ways of saving apart: writing into the same file keeps it,
    // while putting a new file in its place changes it.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    store->createTask(QStringLiteral("http://b"), 0);
    store->saveAll();
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A new file took the old one's place; the old one was never rewritten
    // in place, so a crash while saving leaves a whole file.
    QVERIFY(before.st_ino != after.st_ino);
    QCOMPARE(parseIni(TestFiles::read(path)).value("download/count"), QStringLiteral("2"));
    // The folder holds exactly the two lists, so no temporary file of either save stays behind.
    // convert.ini is there because saveAll() writes the empty list too.
    const QStringList leftovers = QDir(configDir()).entryList(QDir::Files);
    QCOMPARE(leftovers, QStringList({"convert.ini", "download.ini"}));
    // Stream addresses may hold tokens: nobody but the owner reads the list.
    QCOMPARE(after.st_mode & 077, 0u);
}

// The kinds are created interleaved, but rows give the downloads first and then the conversions,
// each in order of creation. A new download therefore shifts the row of each conversion, so a row
// number must not be kept across changes; ids can be.
void TestTaskStore::rowsAndLookups()
{
    XTaskStore* store = XTaskStore::instance();
    XTask* c1 = store->createTask(QStringLiteral("/in/1.flv"), 1);
    XTask* d1 = store->createTask(QStringLiteral("http://a"), 0);
    XTask* d2 = store->createTask(QStringLiteral("http://b"), 0);
    XTask* c2 = store->createTask(QStringLiteral("/in/2.flv"), 1);
    QCOMPARE(store->count(), 4);
    QCOMPARE(store->taskAt(0), d1);
    QCOMPARE(store->taskAt(1), d2);
    QCOMPARE(store->taskAt(2), c1);
    QCOMPARE(store->taskAt(3), c2);
    QVERIFY(!store->taskAt(4));
    QCOMPARE(store->findTask(c2->id()), c2);
    QVERIFY(!store->findTask(QStringLiteral("nope")));
}

void TestTaskStore::findByUrl()
{
    XTaskStore* store = XTaskStore::instance();
    // The conversion has the same address and is created first, so a lookup in order of creation
    // across both kinds would return it instead of the first download.
    XTask* conversion = store->createTask(QStringLiteral("http://same"), 1);
    XTask* a = store->createTask(QStringLiteral("http://same"), 0);
    XTask* b = store->createTask(QStringLiteral("http://same"), 0);
    XTask* paged = store->createTask(QStringLiteral("http://stream"), 0);
    paged->setSrcUrl(QStringLiteral("http://page"));
    Q_UNUSED(conversion);
    QCOMPARE(store->findTaskByUrl(QStringLiteral("http://same")), a);
    // Marking takes the task out of address lookups without deleting it, and the search goes on to
    // the next download with that address.
    store->markRemoved(a->id());
    QCOMPARE(store->findTaskByUrl(QStringLiteral("http://same")), b);
    // The lookup compares url alone, so the page kept in srcUrl is not found. The comparison is
    // also exact, letter case included.
    QVERIFY(!store->findTaskByUrl(QStringLiteral("http://page")));
    QVERIFY(!store->findTaskByUrl(QStringLiteral("http://SAME")));
    QCOMPARE(store->markRemoved(QStringLiteral("nope")), -1);
}

// Kinds 2 and -1 have no maker. For them createTask() gives null and adds no row to the list.
void TestTaskStore::createTaskKinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("made");
    QTest::newRow("download") << 0 << true;
    QTest::newRow("conversion") << 1 << true;
    QTest::newRow("other") << 2 << false;
    QTest::newRow("negative") << -1 << false;
}

void TestTaskStore::createTaskKinds()
{
    QFETCH(int, type);
    QFETCH(bool, made);
    XTaskStore::setTaskFactory({}); // the real kinds
    // Conversions belong to a library above this one, which registers them.
    XTaskStore::registerKind(1, [](const QString& id) -> XTask* { return id.isEmpty() ? new FakeConvert : new FakeConvert(id); });
    XTaskStore* store = XTaskStore::instance();
    XTask* task = store->createTask(QStringLiteral("http://x"), type);
    QCOMPARE(task != nullptr, made);
    QCOMPARE(store->count(), made ? 1 : 0);
    if (!task)
        return;
    QCOMPARE(task->taskType(), type);
    QCOMPARE(task->url(), QStringLiteral("http://x"));
    QCOMPARE(task->status(), XTask::STATUS_STOPPED);
    // The cast checks the class and not just the reported type: downloads are made by the real
    // class without being registered here, conversions by the maker registered above.
    QVERIFY(type == 0 ? bool(qobject_cast<XDownloadTask*>(task)) : bool(qobject_cast<FakeConvert*>(task)));
}

void TestTaskStore::removeTask()
{
    XTaskStore* store = XTaskStore::instance();
    auto* d = static_cast<FakeDownload*>(store->createTask(QStringLiteral("http://a"), 0));
    auto* c = static_cast<FakeConvert*>(store->createTask(QStringLiteral("/a.flv"), 1));
    d->setAssociateId(c->id());
    c->setAssociateId(d->id());
    // The QPointer turns null at the moment the object is destroyed. Checking it without running
    // the event loop shows that removeTask() deletes the task before it returns.
    QPointer<XTask> watched(d);
    QCOMPARE(store->removeTask(QStringLiteral("nope")), -1);
    QCOMPARE(store->removeTask(d->id()), 0);
    QVERIFY(watched.isNull());
    QCOMPARE(store->count(), 1);
    // Removing one half of a linked pair only marks the other half. It stays in the list, and its
    // empty call record shows that it was neither stopped nor had its files deleted.
    QVERIFY(c->isRemoved());
    QVERIFY(c->calls.isEmpty());
}

void TestTaskStore::removeStopsWriterBeforeDeleting()
{
    QTemporaryDir dir;
    XTaskStore* store = XTaskStore::instance();
    auto* d = static_cast<FakeDownload*>(store->createTask(QStringLiteral("http://a"), 0));
    d->setTempSavePath(dir.path());
    d->setTitle(QStringLiteral("w"));
    d->setFileName(d->makeFilePath(QStringLiteral("flv")));
    // Opening the output and starting gives the removal an active writer to deal with.
    QVERIFY(d->openOutput());
    d->start();
    // The journal is static and shared by the fake downloads. Clearing it after start() leaves
    // only the calls that the removal makes.
    FakeDownload::journal().clear();
    QCOMPARE(store->removeTask(d->id()), 0);
    // The order is the point of this test: stopping has to come first, since a task that is still
    // writing could go on using a file that is being deleted.
    QCOMPARE(FakeDownload::journal(), QStringList({"stop", "deleteFiles"}));
    QCOMPARE(store->count(), 0);
}

void TestTaskStore::autoSaveAfterChanges()
{
    // The values are the quiet time after a change and the longest wait, here 20 and 200 ms to
    // keep the test quick. They are set before the store is reset, so the new store starts out
    // with them.
    TaskListAutoSave::setDelays(20, 200);
    XTaskStore::resetForTesting();
    XTaskStore* store = XTaskStore::instance();
    const QString path = XTaskStore::configFilePath("download");
    QVERIFY(!QFile::exists(path));
    XTask* task = store->createTask(QStringLiteral("http://a"), 0);
    QVERIFY(store->isSavePending());
    // The save runs from a timer, so it needs the event loop; this macro keeps the loop running
    // while it waits. Just after createTask() the save is merely pending.
    QTRY_VERIFY(QFile::exists(path));
    QVERIFY(!store->isSavePending());
    QCOMPARE(parseIni(TestFiles::read(path)).value("download_0/url"), QStringLiteral("http://a"));

    task->setTitle(QStringLiteral("renamed"));
    QVERIFY(store->isSavePending());
    QTRY_COMPARE(parseIni(TestFiles::read(path)).value("download_0/title"), QStringLiteral("renamed"));

    // A direct save takes the waiting one with it.
    task->setResult(1);
    store->saveAll();
    QVERIFY(!store->isSavePending());
    QCOMPARE(parseIni(TestFiles::read(path)).value("download_0/result"), QStringLiteral("1"));
}

void TestTaskStore::progressAloneSavesNothing()
{
    XTaskStore* store = XTaskStore::instance();
    XTask* task = store->createTask(QStringLiteral("http://a"), 0);
    // Clears the save that createTask() left pending; otherwise the check after setProgress()
    // could not tell which change had caused it.
    store->saveAll();
    task->setProgress(40);
    QVERIFY(!store->isSavePending());
    // The file size is one of the stored fields, so changing it schedules a save. Progress is not
    // stored, and a running download reports it too often to write the list for it.
    task->setFileSize(100);
    QVERIFY(store->isSavePending());
}

void TestTaskStore::changesReachTheFileWithinSeconds()
{
    // Uses the real default delays, because this test is about how long a change may take to reach
    // the disk in normal use.
    TaskListAutoSave::setDelays(TaskListAutoSave::DefaultQuietMs, TaskListAutoSave::DefaultMaxWaitMs);
    XTaskStore::resetForTesting();
    XTaskStore* store = XTaskStore::instance();
    XTask* task = store->createTask(QStringLiteral("http://a"), 0);
    store->saveAll();
    const QString path = XTaskStore::configFilePath("download");
    // Reads and parses the file again at each call, so the waiting macro below watches the disk
    // and not the store's memory.
    auto stored = [&](const char* key) { return parseIni(TestFiles::read(path)).value(QStringLiteral("download_0/") + key); };

    // The name of a file about to be written is on disk before its first
    // byte: a crash right after still finds it.
    task->setStatus(XTask::STATUS_DOWNLOADING);
    // Writes out what is pending, so that the name found in the file below can come only from
    // setFileName(). No event loop runs between the two, so the write has to happen inside that
    // call.
    store->saveAll();
    task->setFileName(QStringLiteral("/v/clip.mp4"));
    QCOMPARE(stored("fileName"), QStringLiteral("/v/clip.mp4"));

    // A steady trickle of changes (a busy list) does not hold a result back.
    QTimer trickle;
    int duration = 0;
    // A change every 200 ms keeps starting the quiet time anew. Only the longest wait gets the
    // list saved while this goes on, and a store that waited just for quiet could put the result
    // off without end.
    connect(&trickle, &QTimer::timeout, task, [&] { task->setDuration(++duration); });
    trickle.start(200);
    QTest::qWait(1000);
    task->setStatus(XTask::STATUS_STOPPED);
    task->setResult(-998);
    QElapsedTimer clock;
    // The clock starts after the result is set, so the second of trickling before it does not
    // count towards the 3000 ms. The trickle goes on while the macro waits.
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(stored("result"), QStringLiteral("-998"), 3000);
    QVERIFY(clock.elapsed() <= 3000);
    trickle.stop();
}

void TestTaskStore::storedPathsStayInTheirFolders_data()
{
    // %1 stands for a fresh folder; "victim" files lie outside every
    // folder a task names.
    QTest::addColumn<QString>("savePath");
    QTest::addColumn<QString>("tempSavePath");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("thumbFileName");
    QTest::addColumn<bool>("fileKept");
    QTest::newRow("file inside its folder") << "%1/save" << "" << "%1/save/clip.mp4" << "%1/save/t.jpg" << true;
    QTest::newRow("file outside its folders") << "%1/save" << "%1/work" << "%1/outside/victim.mp4" << "" << false;
    // The text starts with the task's folder, yet the path leads to %1/outside. Comparing the
    // beginnings of the strings is not enough; the path has to be cleaned first.
    QTest::newRow("file reached through ..") << "%1/save" << "" << "%1/save/../outside/victim.mp4" << "" << false;
    QTest::newRow("folder holding ..") << "%1/save/../outside" << "" << "%1/outside/victim.mp4" << "" << false;
    QTest::newRow("relative folder and file") << "videos" << "" << "videos/victim.mp4" << "" << false;
    QTest::newRow("escape codes in the name") << "%1/save" << "" << "%1/save/clip\x1b[2J\x1b[31m.mp4" << "" << false;
    // The NUL is added as a QChar because inside a plain literal it would end the string when
    // converted to QString.
    QTest::newRow("NUL in the name") << "%1/save" << "" << QStringLiteral("%1/save/clip") + QChar(0) + "x.mp4" << "" << false;
    QTest::newRow("escape codes in the folder") << "%1/save\x1b[0m" << "" << "%1/save\x1b[0m/clip.mp4" << "" << false;
    QTest::newRow("thumbnail outside") << "%1/save" << "" << "" << "%1/outside/victim.jpg" << false;
    // The path has no ".." and lies below save by its text, but save/link is a link to outside.
    // Only following the links shows where the file really is.
    QTest::newRow("folder linked outside") << "%1/save" << "" << "%1/save/link/victim.mp4" << "" << false;
}

void TestTaskStore::storedPathsStayInTheirFolders()
{
    QFETCH(QString, savePath);
    QFETCH(QString, tempSavePath);
    QFETCH(QString, fileName);
    QFETCH(QString, thumbFileName);
    QFETCH(bool, fileKept);
    QTemporaryDir dir;
    // Takes its text by value because replace() changes the string in place, and the fetched rows
    // are needed again for the comparisons below.
    const auto at = [&](QString text) { return text.replace(QLatin1String("%1"), dir.path()); };
    // Real files are put at the places the rows point to, so that a wrong deletion shows as a
    // missing file or changed content.
    for (const char* victim : {"outside/victim.mp4", "outside/victim.jpg", "save/clip.mp4", "save/t.jpg"})
        QVERIFY(TestFiles::write(dir.filePath(victim), "precious"));
    QVERIFY(QFile::link(dir.filePath("outside"), dir.filePath("save/link")));
    {
        // The block ends the life of this QSettings object, whose destructor writes the file.
        // Without it the store could load before the text is on disk.
        QSettings file(XTaskStore::configFilePath("download"), QSettings::IniFormat);
        file.setValue("download/count", 1);
        file.setValue("download_0/id", "1700000000_00001_{a}");
        file.setValue("download_0/url", "http://www.youtube.com/watch?v=a");
        file.setValue("download_0/title", "clip");
        file.setValue("download_0/savePath", at(savePath));
        file.setValue("download_0/tempSavePath", at(tempSavePath));
        file.setValue("download_0/profileId", "p"); // a removed task then deletes its file
        file.setValue("download_0/fileName", at(fileName));
        file.setValue("download_0/thumbFileName", at(thumbFileName));
        file.setValue("download_0/result", 1);
        file.setValue("download_0/visible", true);
    }
    // The task's record names the file it stores as the video it made.
    DownloadResumeRecord made;
    // The record fits the planted files, since "precious" is 8 bytes long. For the outside rows it
    // thus claims the victim as the task's own video, and only the check of the path stands
    // between the removal and that file.
    made.file = at(fileName);
    made.head = "precious";
    made.total = 8;
    DownloadResumeRecord::save(QStringLiteral("1700000000_00001_{a}"), made);
    XTaskStore::setTaskFactory({}); // the real kinds
    XTaskStore* store = XTaskStore::instance();
    XTask* task = store->taskAt(0);
    QVERIFY(task);
    for (const QString& folder : {task->savePath(), task->tempSavePath()}) {
        if (folder.isEmpty())
            continue;
        // A folder that is refused comes back empty; one that is kept must be absolute and equal
        // to its cleaned form, which leaves no room for "..".
        QVERIFY2(QDir::isAbsolutePath(folder) && QDir::cleanPath(folder) == folder, qPrintable(folder));
        QVERIFY2(!folder.contains(QRegularExpression("[\\x00-\\x1f]")), qPrintable(folder));
    }
    // A refused name is cleared, not corrected: both names must be empty in the refused rows, and
    // the one kept row must have at least one set.
    QCOMPARE(task->fileName().isEmpty() && task->thumbFileName().isEmpty(), !fileKept);
    if (fileKept) {
        QCOMPARE(task->fileName(), at(fileName));
        QCOMPARE(task->thumbFileName(), at(thumbFileName));
    }

    // Removing the task deletes what it owns, and nothing else.
    QCOMPARE(store->removeTask(task->id()), 0);
    QCOMPARE(TestFiles::read(dir.filePath("outside/victim.mp4")), QByteArray("precious"));
    QCOMPARE(TestFiles::read(dir.filePath("outside/victim.jpg")), QByteArray("precious"));
    // In the first row the task owns clip.mp4, so removal deletes it. In the others the task has
    // lost its file name, and the clip in save stays.
    QCOMPARE(QFile::exists(dir.filePath("save/clip.mp4")), !fileKept);
}

void TestTaskStore::idsThatArePathsAreSkipped()
{
    // Ids name a task's thumbnail and working files.
    QVERIFY(TestFiles::write(XTaskStore::configFilePath("download"),
                             "[download]\ncount=3\n[download_0]\nid=../../../victim\nvisible=true\n"
                             "[download_1]\nid=1700000000_00001_{b}\nvisible=true\n"
                             "[download_2]\nid=a\\x1b[2Jb\nvisible=true\n"));
    XTaskStore* store = XTaskStore::instance();
    // The first id would lead out of the folder as part of a file name. The third is stored with
    // the INI escape \x1b, which becomes a control character only on reading, so ids have to be
    // checked after decoding. The valid one moves up to row 0.
    QCOMPARE(store->count(), 1);
    QCOMPARE(store->taskAt(0)->id(), QStringLiteral("1700000000_00001_{b}"));
}

// Runs the tests with a QCoreApplication, which gives the save timers an event loop without
// needing a display. The moc include after it is required because a class with Q_OBJECT is defined
// in this .cpp file.
QTEST_GUILESS_MAIN(TestTaskStore)
#include "tst_taskstore.moc"
