#include "OutputMove.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The move of a finished output: it takes a free name and never the place
// of anything that is there, a dangling link included.
class TestOutputMove : public QObject
{
    Q_OBJECT
private slots:
    void takesOnlyAFreeName_data()
    {
        QTest::addColumn<QString>("there"); // what lies at the target: "", file or link
        QTest::addColumn<int>("outcome");
        QTest::newRow("free") << "" << int(OutputMove::Moved);
        QTest::newRow("a file") << "file" << int(OutputMove::Taken);
        QTest::newRow("a dangling link") << "link" << int(OutputMove::Taken);
    }
    void takesOnlyAFreeName()
    {
        QFETCH(QString, there);
        QFETCH(int, outcome);
        QTemporaryDir dir;
        const QString from = dir.filePath("id.mp4"), to = dir.filePath("clip.mp4");
        QVERIFY(TestFiles::write(from, "output"));
        if (there == "file")
            QVERIFY(TestFiles::write(to, "user"));
        else if (there == "link")
            QVERIFY(QFile::link(dir.filePath("nowhere"), to));
        QCOMPARE(int(OutputMove::moveWithoutReplacing(from, to)), outcome);
        if (outcome == OutputMove::Moved) {
            QCOMPARE(TestFiles::read(to), QByteArray("output"));
            QVERIFY(!QFile::exists(from));
            return;
        }
        QCOMPARE(TestFiles::read(from), QByteArray("output"));
        if (there == "file")
            QCOMPARE(TestFiles::read(to), QByteArray("user"));
        else
            QCOMPARE(QFileInfo(to).symLinkTarget(), dir.filePath("nowhere"));
    }

    void missingSourceFails()
    {
        QTemporaryDir dir;
        QCOMPARE(int(OutputMove::moveWithoutReplacing(dir.filePath("gone"), dir.filePath("clip.mp4"))),
                 int(OutputMove::Failed));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::System).isEmpty());
    }

    void identityTellsAFileInItsPlaceFromANewOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("clip.mp4");
        QVERIFY(!OutputMove::identityOf(path).valid());
        QVERIFY(TestFiles::write(path, "output"));
        const OutputMove::Identity made = OutputMove::identityOf(path);
        QVERIFY(made.valid());
        QCOMPARE(OutputMove::identityOf(path), made);
        // the user puts another file there: another file, whatever its inode
        QVERIFY(QFile::remove(path));
        QVERIFY(TestFiles::write(path, "user"));
        QVERIFY(OutputMove::identityOf(path) != made);
        // a link to the file is not the file
        QVERIFY(QFile::link(path, dir.filePath("link.mp4")));
        QVERIFY(!OutputMove::identityOf(dir.filePath("link.mp4")).valid());
    }
};

QTEST_GUILESS_MAIN(TestOutputMove)
#include "tst_outputmove.moc"
