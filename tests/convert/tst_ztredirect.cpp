/*
 * Feeds a child process's output to the progress reader piece by piece and checks the time it
 * reports, in microseconds. No process is started: FeedRunner calls the handlers for start, output
 * and exit directly, in the order a real run has. Standard output is cut into lines that may span
 * chunks, and the exit handles a last line without a break.
 */
#include "ztReDirect.h"

#include <QtTest>

namespace {
// Feeds chunks as the reader threads would.
class FeedRunner : public ztReDirect
{
public:
    // A start is needed before the output, as it clears what an earlier run left; the command text
    // does not matter here.
    void started() { OnChildStarted(L""); }
    void out(const QByteArray& chunk) { OnStdOut(chunk.constData(), chunk.size()); }
    void err(const QByteArray& chunk) { OnStdErr(chunk.constData(), chunk.size()); }
    void exit(int code) { OnChildExit(code); }
};
} // namespace

class TestZtReDirect : public QObject
{
    Q_OBJECT
private slots:
    void progressLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<qint64>("afterChunks");
        QTest::addColumn<qint64>("afterExit");
        using L = QList<QByteArray>;
        // The number is split between the chunks: only the joined line gives 12.5 s, which is
        // 12500000.
        QTest::newRow("split over chunks") << L{"|Time>>> 1", "2.5\n"} << qint64(12500000) << qint64(12500000);
        QTest::newRow("two lines, last wins") << L{"|Time>>> 1.5\n|Time>>> 2.5\n"} << qint64(2500000) << qint64(2500000);
        QTest::newRow("case ignored") << L{"|time>>> 7\n"} << qint64(7000000) << qint64(7000000);
        QTest::newRow("blank after bar") << L{"| Time>>> 7\n"} << qint64(0) << qint64(0);
        // A progress line without a number sets the time back to 0; it does not keep the 3 s
        // before it.
        QTest::newRow("no number") << L{"|Time>>> 3\n", "|Time>>> x\n"} << qint64(0) << qint64(0);
        QTest::newRow("carriage returns") << L{"|Time>>> 1\r|Time>>> 2\r"} << qint64(2000000) << qint64(2000000);
        QTest::newRow("crlf") << L{"|Time>>> 4\r\n"} << qint64(4000000) << qint64(4000000);
        // 9.25 has no line break yet, so it counts only once the exit is handled.
        QTest::newRow("last line without break") << L{"|Time>>> 1\n|Time>>> 9.25"} << qint64(1000000) << qint64(9250000);
        QTest::newRow("other lines ignored") << L{"frame= 3 fps=0\n|Time>>> 5 junk\nsize=1k\n"} << qint64(5000000) << qint64(5000000);
        QTest::newRow("leading blanks in number") << L{"|Time>>>    6\n"} << qint64(6000000) << qint64(6000000);
        QTest::newRow("prefix only") << L{"|Time>>> \n"} << qint64(0) << qint64(0);
        QTest::newRow("short line") << L{"|Time\n"} << qint64(0) << qint64(0);
        // The length is given because the text holds a zero: 23 characters and the literal's
        // closing zero make 24.
        QTest::newRow("embedded zero ends chunk") << L{QByteArray("|Time>>> 8\n\0|Time>>> 9\n", 24)} << qint64(8000000) << qint64(8000000);
        // 1e400 is beyond a double's range and must not reach the conversion to an integer.
        QTest::newRow("infinite") << L{"|Time>>> 1e400\n"} << qint64(0) << qint64(0);
    }
    void progressLines()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(qint64, afterChunks);
        QFETCH(qint64, afterExit);
        FeedRunner r;
        r.started();
        for (const QByteArray& c : chunks)
            r.out(c);
        QCOMPARE(qint64(r.GetProcessedTime()), afterChunks);
        r.exit(0);
        QCOMPARE(qint64(r.GetProcessedTime()), afterExit);
    }

    void standardErrorIsNeverProgress()
    {
        FeedRunner r;
        r.started();
        r.err("|Time>>> 5\n|Time>>> 6");
        r.exit(1);
        QCOMPARE(qint64(r.GetProcessedTime()), qint64(0));
    }

    void restartClearsPendingText()
    {
        FeedRunner r;
        r.started();
        r.out("|Time>>> 3");
        // The second start drops the unfinished line, so the break that follows ends an empty one.
        r.started();
        r.out("\n");
        QCOMPARE(qint64(r.GetProcessedTime()), qint64(0));
    }
};

QTEST_APPLESS_MAIN(TestZtReDirect)
#include "tst_ztredirect.moc"
