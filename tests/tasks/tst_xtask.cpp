/*
 * Exercises the XTask base class through two fake subclasses: how ids are built, which signals the
 * setters send, how an output path is chosen, and how a file on disk follows a new title or
 * folder. Tests that write files do so in a temporary folder of their own. In those tests a path
 * comes from makeFilePath or is written out by hand, setFileName records it, and a later setter
 * then renames or moves the file. The id counter carries over from one test to the next, so the
 * first slot depends on running before other tasks exist.
 */
#include "FakeTasks.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// What dataChanged and statusChanged reported, in order, as short texts.
class SignalLog : public QObject
{
public:
    // The log is the context object of both connections, so they end when either the log or the
    // task is destroyed.
    explicit SignalLog(XTask* task)
    {
        // The task pointer is dropped, since a log watches a single task. The code is kept as a
        // number, so a failed comparison prints readable text.
        connect(task, &XTask::dataChanged, this, [this](XTask*, XTask::DATA_CHANGED c) {
            entries << QStringLiteral("data:%1").arg(int(c));
        });
        // Old status comes first: going from 5 to 1 is logged as "status:5>1".
        connect(task, &XTask::statusChanged, this, [this](XTask*, XTask::TASK_STATUS o, XTask::TASK_STATUS n) {
            entries << QStringLiteral("status:%1>%2").arg(int(o)).arg(int(n));
        });
    }
    // Both signals go into one list because their relative order is what gets compared; two
    // separate spies would lose it.
    QStringList entries;
};
}

class TestXTask : public QObject
{
    Q_OBJECT
private slots:
    // Has to stay the first slot: Qt Test runs slots in declaration order, and a task made by an
    // earlier one would already have taken number 1.
    void firstTaskOfTheRunCountsOne();
    void idFormat_data();
    void idFormat();
    void idsOfOneSecondDiffer();
    void restoredIdKeepsCounter();
    void initialFields();
    void setters_data();
    void setters();
    void urlFirstValueWins();
    void retargetUrl();
    void statusSignalOrder();
    void silentSetters();
    void makeFilePath_data();
    void makeFilePath();
    void makeFilePathNumbersTakenNames();
    void makeFilePathLongTitleFitsNameLimit();
    void makeFilePathCreatesFolder();
    void renameFollowsTitle();
    void refusedRenameKeepsRealName();
    void moveFollowsFolder();
    void refusedMoveKeepsRealName();
    void noSuffixNoRename_data();
    void noSuffixNoRename();
    void newSavePathWithWorkingFolderTakesNextName();
    void moveWaitsWhileFileIsWritten();
};

// The counter belongs to the process and not to a task, so these values hold only while no other
// task has been given a new id.
void TestXTask::firstTaskOfTheRunCountsOne()
{
    FakeDownload task;
    // An id reads seconds, counter, uuid, joined by underscores; section 1 to 1 picks the counter,
    // with its padding zeros.
    QCOMPARE(task.id().section(QLatin1Char('_'), 1, 1), QStringLiteral("00001"));
    FakeDownload second;
    QCOMPARE(second.id().section(QLatin1Char('_'), 1, 1), QStringLiteral("00002"));
}

void TestXTask::idFormat_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("middle");
    QTest::newRow("first") << qint64(1700000000) << 1 << "00001";
    QTest::newRow("five digits") << qint64(1700000000) << 99999 << "99999";
    // Padding fills up to five digits but never cuts: 123456 keeps its six, so ids stay distinct
    // after 99999.
    QTest::newRow("width is a minimum") << qint64(1700000000) << 123456 << "123456";
    // The seconds are not padded, unlike the counter: 5 and 42 give an id that starts with
    // "5_00042_".
    QTest::newRow("early time") << qint64(5) << 42 << "00042";
}

void TestXTask::idFormat()
{
    QFETCH(qint64, seconds);
    QFETCH(int, counter);
    QFETCH(QString, middle);
    const QUuid uuid = QUuid::createUuid();
    // makeId gets its time, counter and uuid as arguments, so the whole text can be predicted
    // without reading the clock or using up a number.
    const QString id = XTask::makeId(seconds, counter, uuid);
    QCOMPARE(id, QStringLiteral("%1_%2_%3").arg(seconds).arg(middle).arg(uuid.toString()));
    // Pins down the uuid form: braces, hyphens and lower-case hex digits in groups of 8, 4, 4, 4
    // and 12.
    static const QRegularExpression braced(
        QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    // Section 2 without an end runs to the end of the id. The uuid holds no underscore, so this is
    // the uuid and nothing else.
    QVERIFY(braced.match(id.section(QLatin1Char('_'), 2)).hasMatch());
}

void TestXTask::idsOfOneSecondDiffer()
{
    // The clock is read before and after, because the second may change while the tasks are being
    // made; an exact comparison would fail now and then.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    FakeDownload a;
    FakeConvert b;
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY(a.id() != b.id());
    const QStringList pa = a.id().split(QLatin1Char('_'));
    const QStringList pb = b.id().split(QLatin1Char('_'));
    QCOMPARE(pa.size(), 3);
    QCOMPARE(pb.size(), 3);
    QVERIFY(pa[0].toLongLong() >= before && pa[0].toLongLong() <= after);
    // The two tasks are of different types, so a difference of exactly one shows that both types
    // draw from the same counter.
    QCOMPARE(pb[1].toInt(), pa[1].toInt() + 1);
    QVERIFY(pa[2] != pb[2]);
}

// A task built from a stored id keeps that text as it is and takes no number: if a has n, b gets n
// + 1 although a third task was made between them.
void TestXTask::restoredIdKeepsCounter()
{
    FakeDownload a;
    FakeDownload restored(QStringLiteral("123_00007_{x}"));
    FakeDownload b;
    QCOMPARE(restored.id(), QStringLiteral("123_00007_{x}"));
    QCOMPARE(b.id().section(QLatin1Char('_'), 1, 1).toInt(), a.id().section(QLatin1Char('_'), 1, 1).toInt() + 1);
}

void TestXTask::initialFields()
{
    FakeDownload fresh;
    FakeConvert restored(QStringLiteral("1_00001_{y}"));
    // The casts give the list one element type; pointers to two different classes would not form
    // an initializer list.
    for (XTask* t : {static_cast<XTask*>(&fresh), static_cast<XTask*>(&restored)}) {
        QCOMPARE(t->status(), XTask::STATUS_STOPPED);
        QCOMPARE(t->result(), 0);
        QCOMPARE(t->progress(), 0);
        QCOMPARE(t->fileSize(), qint64(0));
        QVERIFY(t->isVisible());
        QVERIFY(!t->isRemoved());
        QVERIFY(t->url().isEmpty() && t->title().isEmpty() && t->fileName().isEmpty());
    }
    QCOMPARE(fresh.taskType(), 0);
    QCOMPARE(restored.taskType(), 1);
    QCOMPARE(fresh.pause(), -1);
}

// Setting a value twice notifies once, with the field's code.
void TestXTask::setters_data()
{
    // The number selects the case in the switch of setters(), so the two lists must be kept in
    // step.
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("code");
    QTest::newRow("associateId") << 0 << int(XTask::DATA_ASSOCIATE_ID);
    QTest::newRow("profileId") << 1 << int(XTask::DATA_PROFILE_ID);
    QTest::newRow("fileName") << 2 << int(XTask::DATA_FILE_NAME);
    QTest::newRow("thumbFileName") << 3 << int(XTask::DATA_THUMB_FILE_NAME);
    QTest::newRow("duration") << 4 << int(XTask::DATA_DURATION);
    QTest::newRow("fileSize") << 5 << int(XTask::DATA_FILE_SIZE);
    QTest::newRow("progress") << 6 << int(XTask::DATA_PROGRESS);
    QTest::newRow("result") << 7 << int(XTask::DATA_RESULT);
    QTest::newRow("visible") << 8 << int(XTask::DATA_VISIBLE);
    QTest::newRow("title") << 9 << int(XTask::DATA_TITLE);
    QTest::newRow("savePath") << 10 << int(XTask::DATA_SAVE_PATH);
    QTest::newRow("tempSavePath") << 11 << int(XTask::DATA_TEMP_SAVE_PATH);
}

void TestXTask::setters()
{
    QFETCH(int, field);
    QFETCH(int, code);
    FakeDownload task;
    QSignalSpy spy(&task, &XTask::dataChanged);
    // The values must differ from those of a new task, for example 40 against a progress of 0 and
    // false against visible. Otherwise the first call would be no change and send nothing.
    auto set = [&] {
        switch (field) {
        case 0: task.setAssociateId(QStringLiteral("a")); break;
        case 1: task.setProfileId(QStringLiteral("p")); break;
        case 2: task.setFileName(QStringLiteral("/f.mp4")); break;
        case 3: task.setThumbFileName(QStringLiteral("/t.jpg")); break;
        case 4: task.setDuration(61); break;
        // Larger than a 32-bit integer can hold, hence the 64-bit literal.
        case 5: task.setFileSize(Q_INT64_C(5000000000)); break;
        case 6: task.setProgress(40); break;
        case 7: task.setResult(-998); break;
        case 8: task.setVisible(false); break;
        case 9: task.setTitle(QStringLiteral("T")); break;
        // This task has no file name, so the new folder has no file to move and the folder's own
        // notice is the only one.
        case 10: task.setSavePath(QStringLiteral("/nowhere/s")); break;
        case 11: task.setTempSavePath(QStringLiteral("/nowhere/t")); break;
        }
    };
    set();
    set();
    // Two calls and one signal: the second call finds the value already there and stays silent.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<XTask*>(), static_cast<XTask*>(&task));
    QCOMPARE(int(spy.at(0).at(1).value<XTask::DATA_CHANGED>()), code);
}

// An empty address does not count as the first value: it sends nothing and leaves the field open.
// The first non-empty one then sticks, and a later one is dropped without a signal.
void TestXTask::urlFirstValueWins()
{
    FakeDownload task;
    QSignalSpy spy(&task, &XTask::dataChanged);
    task.setUrl(QString());
    QCOMPARE(spy.count(), 0);
    task.setUrl(QStringLiteral("http://a/1"));
    task.setUrl(QStringLiteral("http://a/2"));
    QCOMPARE(task.url(), QStringLiteral("http://a/1"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).value<XTask::DATA_CHANGED>(), XTask::DATA_URL);
}

// retargetUrl is the way to replace an address that setUrl would refuse to change. The same
// address and an empty one are both ignored, so a task cannot lose its source this way.
void TestXTask::retargetUrl()
{
    FakeConvert task;
    task.setUrl(QStringLiteral("/old.flv"));
    QSignalSpy spy(&task, &XTask::dataChanged);
    task.retargetUrl(QStringLiteral("/old.flv"));
    task.retargetUrl(QString());
    QCOMPARE(spy.count(), 0);
    task.retargetUrl(QStringLiteral("/new.flv"));
    QCOMPARE(task.url(), QStringLiteral("/new.flv"));
    QCOMPARE(spy.count(), 1);
}

void TestXTask::statusSignalOrder()
{
    FakeDownload task;
    SignalLog log(&task);
    // A new task is stopped already, so this is no change and must not be announced.
    task.setStatus(XTask::STATUS_STOPPED);
    QVERIFY(log.entries.isEmpty());
    task.setStatus(XTask::STATUS_CAPTURING);
    task.setStatus(XTask::STATUS_DOWNLOADING);
    // A status change sends statusChanged first and the general dataChanged with code 11 after it.
    // Stopped is 5, capturing 1 and downloading 2, so two changes give four entries in this order.
    QCOMPARE(log.entries, QStringList({"status:5>1", "data:11", "status:1>2", "data:11"}));
}

// The source page and the removed flag are stored without a signal. setSavePath does notify on a
// change, but here the empty value equals the one the task starts with.
void TestXTask::silentSetters()
{
    FakeDownload task;
    SignalLog log(&task);
    task.setSrcUrl(QStringLiteral("http://page"));
    task.setSrcUrl(QStringLiteral("http://page"));
    task.setRemoved(true);
    task.setSavePath(QString());
    QVERIFY(log.entries.isEmpty());
    QCOMPARE(task.srcUrl(), QStringLiteral("http://page"));
    QVERIFY(task.isRemoved());
    QVERIFY(task.savePath().isEmpty());
}

void TestXTask::makeFilePath_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tempFolder");
    QTest::addColumn<QString>("saveFolder");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected"); // relative to the test folder; "ID" is the id, "" no path
    QTest::newRow("save folder") << "My Clip" << "" << "s" << "mp4" << "s/My Clip.mp4";
    // With both folders set the file goes to the working folder; the save folder counts only when
    // there is no working folder.
    QTest::newRow("working folder wins") << "My Clip" << "t" << "s" << "flv" << "t/My Clip.flv";
    // Forbidden characters are dropped and not replaced, so the thirteen letters close up with no
    // gaps.
    QTest::newRow("cleaned title") << "a\\b/c:d*e?f\"g<h>i|j`k!l#m" << "" << "s" << "mp4" << "s/abcdefghijklm.mp4";
    QTest::newRow("kept characters") << "Tom & Jerry (1) [x] ~%" << "" << "s" << "avi" << "s/Tom & Jerry (1) [x] ~%.avi";
    // A title that is empty after cleaning falls back to the task's id, so the file still gets a
    // name. A title that was empty from the start, in the next row, gives no path at all.
    QTest::newRow("only removed characters") << "???" << "" << "s" << "mp4" << "s/ID.mp4";
    QTest::newRow("no title") << "" << "" << "s" << "mp4" << "";
    QTest::newRow("no folder") << "t" << "" << "" << "mp4" << "";
    QTest::newRow("no extension") << "t" << "" << "s" << "" << "";
    // ESC, NUL and DEL are dropped, while "[31m" after the ESC is printable text and stays.
    QTest::newRow("control characters") << QStringLiteral("a\x1b[31mb") + QChar(0) + "c\x7f" << "" << "s" << "mp4" << "s/a[31mbc.mp4";
    QTest::newRow("non-Latin title") << QString::fromUtf8("ビデオ") << "" << "s" << "mp4" << QString::fromUtf8("s/ビデオ.mp4");
}

void TestXTask::makeFilePath()
{
    QFETCH(QString, title);
    QFETCH(QString, tempFolder);
    QFETCH(QString, saveFolder);
    QFETCH(QString, ext);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    FakeDownload task;
    task.setTitle(title);
    // An empty cell must leave the folder unset: dir.filePath of an empty name is the temporary
    // folder itself, which would turn the "no folder" row into a valid one.
    if (!saveFolder.isEmpty())
        task.setSavePath(dir.filePath(saveFolder));
    if (!tempFolder.isEmpty())
        task.setTempSavePath(dir.filePath(tempFolder));
    const QString path = task.makeFilePath(ext);
    if (expected.isEmpty()) {
        QVERIFY2(path.isEmpty(), qPrintable(path));
        return;
    }
    // The id is known only once the task exists, so the row carries a placeholder. The replacement
    // is case-sensitive, so other rows must not contain "ID" in capitals.
    expected.replace(QLatin1String("ID"), task.id());
    QCOMPARE(path, dir.filePath(expected));
    QVERIFY2(!QFile::exists(path), "makeFilePath creates no file");
}

void TestXTask::makeFilePathNumbersTakenNames()
{
    QTemporaryDir dir;
    FakeDownload task;
    task.setTitle(QStringLiteral("base"));
    task.setSavePath(dir.path());
    QVERIFY(TestFiles::write(dir.filePath("base.mp4")));
    QVERIFY(TestFiles::write(dir.filePath("base-1.mp4")));
    // Leaves a gap at 2, to tell the lowest free number from one past the highest.
    QVERIFY(TestFiles::write(dir.filePath("base-3.mp4")));
    QCOMPARE(task.makeFilePath(QStringLiteral("mp4")), dir.filePath("base-2.mp4"));
    // A name is taken only together with its extension: base.mp4 does not stop base.flv.
    QCOMPARE(task.makeFilePath(QStringLiteral("flv")), dir.filePath("base.flv"));
    // A dangling link takes its name too: writing there would follow it.
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("base-2.mp4")));
    // Files hold base, 1 and 3 and the link holds 2, so 4 is next. QFile::exists follows links and
    // reports a dangling one as absent, so that check alone would have offered 2.
    QCOMPARE(task.makeFilePath(QStringLiteral("mp4")), dir.filePath("base-4.mp4"));
    // So does a download's partial file, the name it takes when whole.
    QVERIFY(TestFiles::write(dir.filePath("base-4.mp4.part")));
    QCOMPARE(task.makeFilePath(QStringLiteral("mp4")), dir.filePath("base-5.mp4"));
}

void TestXTask::makeFilePathLongTitleFitsNameLimit()
{
    QTemporaryDir dir;
    FakeDownload task;
    // 200 three-byte characters: 600 bytes in UTF-8.
    task.setTitle(QString(200, QChar(0x30D3)));
    task.setSavePath(dir.path());
    const QString path = task.makeFilePath(QStringLiteral("mp4"));
    QVERIFY(!path.isEmpty());
    const QString name = QFileInfo(path).fileName();
    // Common file systems limit a name to 255 bytes, not characters. Beside ".mp4" at most 83 of
    // these characters fit: 83 * 3 + 4 = 253.
    QVERIFY(name.toUtf8().size() <= 255);
    QVERIFY(name.endsWith(QLatin1String(".mp4")));
    // Writing the file proves that the file system takes the name, and it also occupies the name
    // for the numbered case below.
    QVERIFY(TestFiles::write(path));
    QVERIFY(QFile::exists(path));
    const QString next = task.makeFilePath(QStringLiteral("mp4"));
    QVERIFY(QFileInfo(next).fileName().toUtf8().size() <= 255);
    // The number has to survive the shortening: the title is what gets cut, and "-1.mp4" needs 6
    // of the 255 bytes. Cutting the end instead would give the taken name again.
    QVERIFY(next.endsWith(QLatin1String("-1.mp4")));
    QVERIFY(TestFiles::write(next));
    QVERIFY(QFile::exists(next));
}

void TestXTask::makeFilePathCreatesFolder()
{
    QTemporaryDir dir;
    FakeDownload task;
    task.setTitle(QStringLiteral("c"));
    task.setSavePath(dir.filePath("x/y/z"));
    // Missing parent folders are made on the way, although the file itself is not.
    QCOMPARE(task.makeFilePath(QStringLiteral("mp4")), dir.filePath("x/y/z/c.mp4"));
    QVERIFY(QFileInfo(dir.filePath("x/y/z")).isDir());
    // A folder that cannot be made gives no path.
    QVERIFY(TestFiles::write(dir.filePath("file")));
    FakeDownload blocked;
    blocked.setTitle(QStringLiteral("c"));
    // "file" is a regular file, so no folder can be made below it, whatever rights the user has.
    blocked.setSavePath(dir.filePath("file/sub"));
    QVERIFY(blocked.makeFilePath(QStringLiteral("mp4")).isEmpty());
}

void TestXTask::renameFollowsTitle()
{
    QTemporaryDir dir;
    FakeDownload task;
    task.setResult(1); // a finished download: its record names the video
    task.setSavePath(dir.path());
    task.setTitle(QStringLiteral("old"));
    QVERIFY(TestFiles::write(dir.filePath("old.mp4"), "video"));
    task.setFileName(dir.filePath("old.mp4"));
    task.ownFile();
    // Attached after the setup, so it holds only what the rename sends.
    SignalLog log(&task);
    // The colon and the question mark are dropped as in makeFilePath, which leaves "new name".
    task.setTitle(QStringLiteral("new: name?"));
    QCOMPARE(task.fileName(), dir.filePath("new name.mp4"));
    QCOMPARE(TestFiles::read(task.fileName()), QByteArray("video"));
    QVERIFY(!QFile::exists(dir.filePath("old.mp4")));
    // One new title gives two notices, one for the title and one for the file name that followed
    // it, and their order is part of the check.
    QCOMPARE(log.entries, QStringList({"data:2", "data:6"}));
    // A file that is not there yet: the name still follows the title.
    FakeDownload ghost;
    ghost.setSavePath(dir.path());
    ghost.setFileName(dir.filePath("missing.flv"));
    ghost.setTitle(QStringLiteral("later"));
    // The .flv ending is carried over from the recorded name; only the part before it comes from
    // the title.
    QCOMPARE(ghost.fileName(), dir.filePath("later.flv"));
}

void TestXTask::refusedRenameKeepsRealName()
{
    // A folder so deep that a longer name in it passes the path limit: the
    // file system refuses the rename, whoever runs the test.
    QTemporaryDir dir;
    QString folder = dir.path();
    // A round adds 201 characters, and a part of 200 stays within the limit for a single name.
    // From a 21-character temporary path, 20 rounds give 4041: "/old.mp4" makes 4049, still under
    // the 4096 of Linux, while the long name below makes 4296.
    while (folder.size() < 3900)
        folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(TestFiles::write(folder + "/old.mp4", "video"));
    FakeDownload task;
    task.setResult(1); // a finished download: its record names the video
    task.setSavePath(folder);
    task.setTitle(QStringLiteral("old"));
    task.setFileName(folder + "/old.mp4");
    task.ownFile();
    QSignalSpy spy(&task, &XTask::dataChanged);
    // 250 characters and ".mp4" make 254 bytes, a legal name by itself, so it is the length of the
    // whole path that gets refused.
    task.setTitle(QString(250, QLatin1Char('n')));
    // The recorded name must stay with the file that exists; taking the new one would leave the
    // task pointing at nothing.
    QCOMPARE(task.fileName(), folder + "/old.mp4");
    QCOMPARE(TestFiles::read(task.fileName()), QByteArray("video"));
    QCOMPARE(spy.count(), 1); // the title only
}

void TestXTask::moveFollowsFolder()
{
    QTemporaryDir dir;
    FakeDownload task;
    task.setResult(1); // a finished download: its record names the video
    task.setSavePath(dir.filePath("a"));
    task.setTitle(QStringLiteral("clip"));
    const QString first = task.makeFilePath(QStringLiteral("mp4"));
    QVERIFY(TestFiles::write(first, "data"));
    task.setFileName(first);
    task.ownFile();
    // With no working folder set, the save folder is where the file lives, so changing it moves
    // the file and keeps its name.
    task.setSavePath(dir.filePath("b"));
    QCOMPARE(task.fileName(), dir.filePath("b/clip.mp4"));
    QCOMPARE(TestFiles::read(task.fileName()), QByteArray("data"));
    QVERIFY(!QFile::exists(first));
    // Into a folder that holds that name already: the next free one.
    QVERIFY(TestFiles::write(dir.filePath("c/clip.mp4")));
    task.setSavePath(dir.filePath("c"));
    QCOMPARE(task.fileName(), dir.filePath("c/clip-1.mp4"));
    // "x" is what TestFiles::write puts in a file when given no content, so the file that was
    // there first has not been overwritten.
    QCOMPARE(TestFiles::read(dir.filePath("c/clip.mp4")), QByteArray("x"));
}

void TestXTask::refusedMoveKeepsRealName()
{
    QTemporaryDir dir;
    FakeDownload task;
    task.setSavePath(dir.filePath("a"));
    task.setTitle(QStringLiteral("clip"));
    QVERIFY(TestFiles::write(dir.filePath("a/clip.mp4"), "data"));
    task.setFileName(dir.filePath("a/clip.mp4"));
    // The new folder cannot be made: a file stands in its way.
    QVERIFY(TestFiles::write(dir.filePath("blocker")));
    task.setSavePath(dir.filePath("blocker/sub"));
    // No folder means no new path, so both the file and its recorded name stay where they were.
    QCOMPARE(task.fileName(), dir.filePath("a/clip.mp4"));
    QCOMPARE(TestFiles::read(task.fileName()), QByteArray("data"));
}

void TestXTask::noSuffixNoRename_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no dot") << "clip";
    QTest::newRow("leading dot only") << ".clip";
    // The dot belongs to the folder. A suffix searched for in the whole path would wrongly find
    // "d/clip".
    QTest::newRow("dotted folder, plain name") << "dir.d/clip";
}

// A recorded name without a suffix gives no extension to build a new path from. Both triggers, a
// new title and a new folder, must therefore leave the file and its name alone.
void TestXTask::noSuffixNoRename()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(TestFiles::write(path));
    FakeDownload task;
    task.setSavePath(dir.path());
    task.setFileName(path);
    task.setTitle(QStringLiteral("other"));
    task.setSavePath(dir.filePath("elsewhere"));
    QCOMPARE(task.fileName(), path);
    QVERIFY(QFile::exists(path));
}

void TestXTask::newSavePathWithWorkingFolderTakesNextName()
{
    QTemporaryDir dir;
    FakeDownload task;
    task.setResult(1); // a finished download: its record names the video
    task.setTempSavePath(dir.filePath("work"));
    task.setTitle(QStringLiteral("base"));
    const QString first = task.makeFilePath(QStringLiteral("flv"));
    QVERIFY(TestFiles::write(first));
    task.setFileName(first);
    task.ownFile();
    // The working folder still decides where the file goes, yet a new save path makes the task
    // choose a path again. Its own base.flv still occupies the name at that moment, so the file
    // becomes base-1.flv in the same folder.
    task.setSavePath(dir.filePath("save"));
    QCOMPARE(task.fileName(), dir.filePath("work/base-1.flv"));
    QVERIFY(QFile::exists(task.fileName()));
    QVERIFY(!QFile::exists(first));
    // Clearing the working folder moves the file to the save folder.
    task.setTempSavePath(QString());
    // The name is built from the title again and not from "base-1", and the save folder has no
    // base.flv yet, so the number disappears.
    QCOMPARE(task.fileName(), dir.filePath("save/base.flv"));
    QVERIFY(QFile::exists(task.fileName()));
}

void TestXTask::moveWaitsWhileFileIsWritten()
{
    QTemporaryDir dir;
    FakeDownload task;
    task.setResult(1); // a finished download: its record names the video
    task.setTempSavePath(dir.filePath("work"));
    task.setTitle(QStringLiteral("live"));
    const QString path = task.makeFilePath(QStringLiteral("flv"));
    task.setFileName(path);
    QVERIFY(task.openOutput());
    task.writeOutput("part one ");
    // Folder and title both change while the output is open, so two moves are pending at once.
    task.setTempSavePath(dir.filePath("other"));
    task.setTitle(QStringLiteral("renamed"));
    // Nothing moved under the writer's feet.
    QCOMPARE(task.fileName(), path);
    task.writeOutput("part two");
    task.closeOutput();
    // Closing the output applies both changes in a single step, from work/live.flv to
    // other/renamed.flv.
    QCOMPARE(task.fileName(), dir.filePath("other/renamed.flv"));
    // Both parts are there, so the second write still reached the file that the first one began.
    QCOMPARE(TestFiles::read(task.fileName()), QByteArray("part one part two"));
    QVERIFY(!QFile::exists(path));
}

// A core application without a GUI is enough, as no widget is used. The .moc include is needed
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestXTask)
#include "tst_xtask.moc"
