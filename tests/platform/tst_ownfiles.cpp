/*
 * Checks file helpers that act on the name itself and not on what a link there points to. The
 * tests put a plain file, a link, a folder, a pipe or nothing at a name, call a helper, and look
 * at the name and its surroundings. Each test starts with a file called victim, the target of the
 * links, whose bytes show whether a helper wrote through one. The target of the dangling links is
 * never created by the tests, so its appearance would show the same.
 */
#include "OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // A short write and a failed one, which returns -1, both differ from the size and give false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}
}

class TestOwnFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void namesThatAreNotPlainFilesAreNeverOpened_data();
    void namesThatAreNotPlainFilesAreNeverOpened();
    void plainFilesOpenAsTheyAre();
    void wholeFilesReplaceWhatTheNameHeld_data();
    void wholeFilesReplaceWhatTheNameHeld();
    void cancelledWholeFileLeavesNoTrace();
    void renameNeverReplaces_data();
    void renameNeverReplaces();
    void linksAreRemovedAsLinks();

private:
    QString at(const QString& name) const { return m_dir->filePath(name); }
    // "file", "link" (to a victim), "dangling" (a link to nothing), "folder",
    // "pipe" or "none" at name.
    bool make(const QString& what, const QString& name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOwnFiles::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Its 18 bytes are what the later size checks count from.
    QVERIFY(put(at("victim"), "victim's own bytes"));
}

// Gives true when the name holds what was asked for. "none" creates nothing and succeeds, while an
// unknown word gives false, so a mistyped row fails its test.
bool TestOwnFiles::make(const QString& what, const QString& name)
{
    if (what == QLatin1String("file"))
        return put(at(name), "earlier bytes");
    if (what == QLatin1String("link"))
        return QFile::link(at("victim"), at(name));
    if (what == QLatin1String("dangling"))
        return QFile::link(at("nothing"), at(name));
    if (what == QLatin1String("folder"))
        return QDir().mkpath(at(name));
    // Opening a pipe for reading normally blocks until a writer comes, so a helper that opened it
    // before looking would hang here.
    if (what == QLatin1String("pipe"))
        return ::mkfifo(QFile::encodeName(at(name)).constData(), 0600) == 0;
    return what == QLatin1String("none");
}

void TestOwnFiles::namesThatAreNotPlainFilesAreNeverOpened_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a link to a file") << "link";
    QTest::newRow("a link to nothing") << "dangling";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a pipe") << "pipe";
}

void TestOwnFiles::namesThatAreNotPlainFilesAreNeverOpened()
{
    QFETCH(QString, what);
    QVERIFY(make(what, "name"));
    QFile file;
    QVERIFY(!OwnFiles::openForUpdate(file, at("name")));
    QVERIFY(!file.isOpen());
    // -1 keeps "no plain file" apart from an empty file, whose size is 0.
    QCOMPARE(OwnFiles::plainFileSize(at("name")), qint64(-1));
    QVERIFY(OwnFiles::plainFileHead(at("name"), 10).isEmpty());
    QVERIFY(!OwnFiles::isPlainFile(at("name")));
    QCOMPARE(bytesOf(at("victim")), QByteArray("victim's own bytes"));
    // Opening the dangling link for writing would have created its target.
    QVERIFY(!QFileInfo::exists(at("nothing")));
}

void TestOwnFiles::plainFilesOpenAsTheyAre()
{
    QFile made;
    QVERIFY(OwnFiles::openForUpdate(made, at("new")));
    QCOMPARE(made.write("abc"), qint64(3));
    made.close();
    QCOMPARE(bytesOf(at("new")), QByteArray("abc"));

    QFile kept;
    QVERIFY(OwnFiles::openForUpdate(kept, at("victim")));
    QCOMPARE(kept.size(), qint64(18)); // not truncated
    // The file is opened for update and not for appending, so the position is moved to the end
    // first. One more byte makes 18 + 1 = 19.
    QVERIFY(kept.seek(kept.size()));
    kept.write("!");
    kept.close();
    QCOMPARE(bytesOf(at("victim")), QByteArray("victim's own bytes!"));
    QCOMPARE(OwnFiles::plainFileSize(at("victim")), qint64(19));
    QCOMPARE(OwnFiles::plainFileHead(at("victim"), 6), QByteArray("victim"));
    // Asking for more than the file holds gives what there is, 19 bytes here, and is no failure.
    QCOMPARE(OwnFiles::plainFileHead(at("victim"), 100), QByteArray("victim's own bytes!"));
}

void TestOwnFiles::wholeFilesReplaceWhatTheNameHeld_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("nothing") << "none";
    QTest::newRow("a file") << "file";
    QTest::newRow("a link to a file") << "link";
    QTest::newRow("a link to nothing") << "dangling";
}

void TestOwnFiles::wholeFilesReplaceWhatTheNameHeld()
{
    QFETCH(QString, what);
    QVERIFY(make(what, "name"));
    // The content is given in two pieces and takes the name at commit(). A link there is replaced
    // by the new file, and its target stays as it was.
    WholeFileWriter writer(at("name"));
    QVERIFY(writer.open());
    QVERIFY(writer.write("new "));
    QVERIFY(writer.write("content"));
    QVERIFY(writer.commit());
    QVERIFY(!QFileInfo(at("name")).isSymLink());
    QCOMPARE(bytesOf(at("name")), QByteArray("new content"));
    struct stat st;
    // lstat() looks at the name itself without following a link. The mask drops the file type and
    // leaves the permission bits, which let the owner alone read and write.
    QCOMPARE(::lstat(QFile::encodeName(at("name")).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0600);
    QCOMPARE(bytesOf(at("victim")), QByteArray("victim's own bytes"));
    QVERIFY(!QFileInfo::exists(at("nothing")));
    // Hidden and System also list dot files and dangling links, so a temporary file left behind
    // would show up beside the two expected names.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
             (QStringList{"name", "victim"}));
}

void TestOwnFiles::cancelledWholeFileLeavesNoTrace()
{
    {
        // This writer goes out of scope with neither commit() nor cancel(), so its destructor has
        // to clean up.
        WholeFileWriter writer(at("victim"));
        QVERIFY(writer.open());
        QVERIFY(writer.write("half"));
    } // dropped unfinished
    WholeFileWriter cancelled(at("victim"));
    QVERIFY(cancelled.open());
    QVERIFY(cancelled.write("half"));
    cancelled.cancel();
    // A commit after cancel() must fail and leave the old content in place.
    QVERIFY(!cancelled.commit());
    QCOMPARE(bytesOf(at("victim")), QByteArray("victim's own bytes"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"victim"});
}

void TestOwnFiles::renameNeverReplaces_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("to a free name") << "none" << true;
    QTest::newRow("over a file") << "file" << false;
    QTest::newRow("over a link to a file") << "link" << false;
    // QFileInfo::exists() follows links and calls this name free, so a rename relying on such a
    // check would replace the link.
    QTest::newRow("over a link to nothing") << "dangling" << false;
}

void TestOwnFiles::renameNeverReplaces()
{
    QFETCH(QString, what);
    QFETCH(bool, renamed);
    QVERIFY(put(at("ours"), "our bytes"));
    QVERIFY(make(what, "name"));
    QCOMPARE(OwnFiles::renameNoReplace(at("ours"), at("name")), renamed);
    // The source name disappears exactly when the rename succeeded; a refused one leaves it in
    // place.
    QCOMPARE(QFileInfo::exists(at("ours")), !renamed);
    if (renamed)
        QCOMPARE(bytesOf(at("name")), QByteArray("our bytes"));
    QCOMPARE(bytesOf(at("victim")), QByteArray("victim's own bytes"));
    QVERIFY(!QFileInfo::exists(at("nothing")));
}

void TestOwnFiles::linksAreRemovedAsLinks()
{
    QVERIFY(make("link", "link"));
    QVERIFY(make("dangling", "dangling"));
    QVERIFY(OwnFiles::removeLink(at("link")));
    QVERIFY(OwnFiles::removeLink(at("dangling")));
    QVERIFY(OwnFiles::removeLink(at("victim"))); // a file is no link: it stays
    // A name that holds nothing counts as success, since no link is left there.
    QVERIFY(OwnFiles::removeLink(at("none")));
    QVERIFY(!QFileInfo(at("link")).isSymLink() && !QFileInfo::exists(at("link")));
    // exists() would be false for a dangling link in either case, so the link itself is what has
    // to be looked for.
    QVERIFY(!QFileInfo(at("dangling")).isSymLink());
    QCOMPARE(bytesOf(at("victim")), QByteArray("victim's own bytes"));
}

QTEST_GUILESS_MAIN(TestOwnFiles)
#include "tst_ownfiles.moc"
