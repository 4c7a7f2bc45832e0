/*
 * Feeds a writer that puts queued bytes into a file in the background, and compares the file with
 * what was queued. The writer gets an open descriptor and a start offset, takes pieces through
 * write(), and tells by hasRoom() and the roomAgain signal when the caller should pause and go on.
 * finish() ends the work and reports whether it succeeded. The descriptor stays with the test,
 * which closes it after finish(). Failure is provoked with a read-only descriptor and with a limit
 * on file size.
 */
#include "BackgroundFileWriter.h"
#include "TestFiles.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Distinct bytes for every position, so a piece out of place shows.
QByteArray pattern(int size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    // The seed moves the whole sequence by 13, so neighbouring pieces differ at each position: the
    // first byte is 13 for seed 1 and 26 for seed 2. Swapped pieces are noticed this way, not just
    // shifted bytes.
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + seed * 13 + i / 251) & 0xff);
    return data;
}

} // namespace

class TestBackgroundFileWriter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void bytesReachTheFileInTheirOrder_data();
    void bytesReachTheFileInTheirOrder();
    void aFewBytesAreWrittenWithoutFinish();
    void aFullQueueSaysWhenItHasRoomAgain();
    void failedWritesAreReported_data();
    void failedWritesAreReported();

private:
    QString at(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBackgroundFileWriter::init()
{
    // Runs before each data row too, so a row starts with an empty folder and the previous one is
    // deleted.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestBackgroundFileWriter::bytesReachTheFileInTheirOrder_data()
{
    QTest::addColumn<QByteArray>("before"); // the file's bytes kept ahead of the offset
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<qint64>("bound");

    QTest::newRow("many pieces below the wake size") << QByteArray() << 3000 << 1000 << BackgroundFileWriter::DefaultBound;
    // One piece of 3 MiB is already above the bound of 1 MiB, so the bound cannot be a limit on
    // the size of a piece: write() must still take it.
    QTest::newRow("pieces larger than the bound") << QByteArray() << 6 << (3 << 20) << qint64(1 << 20);
    // The file ends at 5000 + 40 * 70001 = 2805040 bytes, and the odd piece size keeps the pieces
    // off round boundaries.
    QTest::newRow("continuing a file from its end") << pattern(5000, 9) << 40 << 70001 << BackgroundFileWriter::DefaultBound;
    // With a bound of one byte a single waiting piece fills the queue, so the caller pauses again
    // and again.
    QTest::newRow("a queue of one byte") << QByteArray("ab") << 500 << 4096 << qint64(1);
}

void TestBackgroundFileWriter::bytesReachTheFileInTheirOrder()
{
    QFETCH(QByteArray, before);
    QFETCH(int, pieces);
    QFETCH(int, pieceSize);
    QFETCH(qint64, bound);

    QFile file(at("out"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(before), qint64(before.size()));
    // QFile buffers its own writes while the writer uses the bare descriptor, so the earlier bytes
    // must be in the file before start().
    QVERIFY(file.flush());
    BackgroundFileWriter writer;
    writer.setBound(bound);
    writer.start(file.handle(), before.size());
    QByteArray expected = before;
    for (int n = 0; n < pieces; ++n) {
        const QByteArray piece = pattern(pieceSize, n);
        QVERIFY(writer.write(piece));
        expected += piece;
        // A caller that finds the queue full waits for room, as a download does.
        if (!writer.hasRoom()) {
            QSignalSpy room(&writer, &BackgroundFileWriter::roomAgain);
            QVERIFY(room.wait(10000));
        }
    }
    // Asked before finish(), so end() counts the start offset plus the bytes accepted so far,
    // whether or not they are in the file yet.
    QCOMPARE(writer.end(), qint64(expected.size()));
    // The writer has to be done before the file is closed, since it works on the file's
    // descriptor.
    QVERIFY(writer.finish());
    QVERIFY(!writer.isRunning());
    file.close();
    QCOMPARE(bytesOf(at("out")), expected);
}

void TestBackgroundFileWriter::aFewBytesAreWrittenWithoutFinish()
{
    // Bytes below the wake size still reach the file soon: a process that
    // is killed loses only the last moments of a download.
    QFile file(at("out"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    BackgroundFileWriter writer;
    writer.start(file.handle(), 0);
    QVERIFY(writer.write("a few bytes"));
    // The file is read through a second handle while the writer is still running.
    QTRY_COMPARE_WITH_TIMEOUT(bytesOf(at("out")), QByteArray("a few bytes"), 10000);
    QVERIFY(writer.write(" and more"));
    QTRY_COMPARE_WITH_TIMEOUT(bytesOf(at("out")), QByteArray("a few bytes and more"), 10000);
    QVERIFY(writer.finish());
}

void TestBackgroundFileWriter::aFullQueueSaysWhenItHasRoomAgain()
{
    QFile file(at("out"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    BackgroundFileWriter writer;
    writer.setBound(1024);
    writer.start(file.handle(), 0);
    QSignalSpy room(&writer, &BackgroundFileWriter::roomAgain);
    // A piece counts until it is written: right after it was queued the
    // queue is full, unless the writer was quicker than the next call.
    bool full = false;
    QByteArray expected;
    for (int n = 0; n < 1000 && !full; ++n) {
        // A piece of 256 KiB is far above the bound of 1024, so one unwritten piece is enough to
        // fill the queue. The loop repeats for the case that the writer empties it first.
        const QByteArray piece = pattern(256 * 1024, n);
        QVERIFY(writer.write(piece));
        expected += piece;
        full = !writer.hasRoom();
    }
    QVERIFY(full);
    QVERIFY(room.wait(10000));
    QVERIFY(writer.hasRoom());
    // Said once for each time the caller was told to wait.
    QTest::qWait(50);
    // The spy has listened since before the first write, and the loop stopped at the first refusal
    // of room, so one signal is due.
    QCOMPARE(room.count(), 1);
    QVERIFY(writer.finish());
    file.close();
    QCOMPARE(bytesOf(at("out")), expected);
}

void TestBackgroundFileWriter::failedWritesAreReported_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("the file is open for reading only") << QStringLiteral("readonly");
    QTest::newRow("the file may grow no further") << QStringLiteral("full");
}

void TestBackgroundFileWriter::failedWritesAreReported()
{
    QFETCH(QString, why);
    {
        // The file must exist beforehand, because the open() below does not create it. The block
        // closes this handle first.
        QFile create(at("out"));
        QVERIFY(create.open(QIODevice::WriteOnly));
    }
    const int fd = ::open(QFile::encodeName(at("out")).constData(), why == QLatin1String("readonly") ? O_RDONLY : O_RDWR);
    QVERIFY(fd >= 0);
    std::unique_ptr<FileSizeLimit> limit;
    // The limit lies between one piece and two, 65536 < 100000 < 131072, so the first piece fits
    // and the second cannot be written whole.
    if (why == QLatin1String("full"))
        limit.reset(new FileSizeLimit(100000));
    BackgroundFileWriter writer;
    QSignalSpy failed(&writer, &BackgroundFileWriter::writeFailed);
    writer.start(fd, 0);
    bool refused = false;
    QByteArray queued;
    // A write fails in the background, after write() has accepted the piece, so several pieces may
    // be taken before one is refused.
    for (int n = 0; n < 200 && !refused; ++n) {
        const QByteArray piece = pattern(64 * 1024, n);
        refused = !writer.write(piece);
        if (!refused)
            queued += piece;
        if (!refused && !writer.hasRoom())
            QTest::qWait(5);
    }
    // The failure is signalled once, however many pieces were still waiting.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QVERIFY(writer.failed());
    // A failure is final: later pieces are refused and finish() reports it again.
    QVERIFY(!writer.write("more"));
    QVERIFY(!writer.finish());
    limit.reset();
    ::close(fd);
    // What is in the file is a prefix of what was queued.
    const QByteArray written = bytesOf(at("out"));
    QVERIFY(written.size() <= 100000);
    // In the read-only row the file is empty and so is the prefix. Accepted pieces may be absent
    // from the file, but what is there has no gap.
    QCOMPARE(written, queued.left(written.size()));
}

QTEST_GUILESS_MAIN(TestBackgroundFileWriter)
#include "tst_backgroundfilewriter.moc"
