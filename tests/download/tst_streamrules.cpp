/*
 * Checks the rules that decide what a downloaded body is and what to do with it, one table of rows
 * per rule. Bytes go to the sniffer, which tells media from a text page and from other data.
 * Status and header values are parsed into an answer, and that answer feeds the decisions where a
 * body goes in the partial file and what its end means. These rule tables need neither network nor
 * files; the real-media test runs ffmpeg and ffprobe and writes samples to a shared temporary
 * folder.
 */
#include "StreamAssembly.h"
#include "StreamBodySniffer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using Kind = StreamBodySniffer::Kind;
using Placement = StreamAssembly::Placement;
using Verdict = StreamAssembly::Verdict;
using Ask = StreamAssembly::Ask;

// Test columns store their values by metatype, so an enum used as a column type is declared here.
// Ask needs no declaration because the test builds it from plain columns.
Q_DECLARE_METATYPE(StreamAssembly::Placement)
Q_DECLARE_METATYPE(StreamAssembly::Verdict)
Q_DECLARE_METATYPE(StreamBodySniffer::Kind)

class TestStreamRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, and a failure here keeps them from running.
    void initTestCase();

    // Qt Test finds a table by name: the slot with the suffix _data fills the rows, then the slot
    // without it runs once per row. Rename both together, or the test loses its rows.
    void realMediaIsMedia_data();
    void realMediaIsMedia();
    void bodiesAreToldApart_data();
    void bodiesAreToldApart();
    void answersAreRead_data();
    void answersAreRead();
    void answersArePlaced_data();
    void answersArePlaced();
    void endsAreJudged_data();
    void endsAreJudged();

private:
    // Lives as long as the test object and removes the samples with itself. Each row uses its own
    // file name, so one sample does not replace another.
    QTemporaryDir m_dir;
};

void TestStreamRules::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestStreamRules::realMediaIsMedia_data()
{
    // ffmpeg arguments after the test sources; the file name's suffix picks
    // the container.
    QTest::addColumn<QString>("file");
    // These land after both inputs and before the output path, so ffmpeg reads them as output
    // options.
    QTest::addColumn<QStringList>("codecs");
    QTest::newRow("mp4") << "a.mp4" << QStringList{"-c:v", "libx264", "-c:a", "aac"};
    QTest::newRow("mov") << "a.mov" << QStringList{"-c:v", "mpeg4", "-c:a", "aac"};
    // H.263 takes a few fixed picture sizes and the 160x120 source is not one of them, hence the
    // scaling to 176x144. The sound is dropped, so this sample is video alone.
    QTest::newRow("3gp") << "a.3gp" << QStringList{"-c:v", "h263", "-s", "176x144", "-an"};
    QTest::newRow("flv") << "a.flv" << QStringList{"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"};
    QTest::newRow("matroska") << "a.mkv" << QStringList{"-c:v", "mpeg4", "-c:a", "libvorbis"};
    QTest::newRow("webm") << "a.webm" << QStringList{"-c:v", "libvpx", "-c:a", "libopus"};
    QTest::newRow("avi") << "a.avi" << QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    QTest::newRow("mpeg-ts") << "a.ts" << QStringList{"-c:v", "mpeg2video", "-c:a", "mp2"};
    // Here -f picks the container and overrides the suffix.
    QTest::newRow("mpeg-ps") << "a.mpg" << QStringList{"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"};
    QTest::newRow("asf/wmv") << "a.wmv" << QStringList{"-c:v", "wmv2", "-c:a", "libmp3lame"};
    QTest::newRow("ogg") << "a.ogg" << QStringList{"-vn", "-c:a", "libvorbis"};
    QTest::newRow("mp3 with ID3") << "a.mp3" << QStringList{"-vn", "-c:a", "libmp3lame"};
    // No ID3 tag and no Xing frame are written, so the file opens directly with an audio frame.
    // The sniffer has to know it by the frame header instead of by the letters "ID3".
    QTest::newRow("mp3 without tags") << "b.mp3" << QStringList{"-vn", "-c:a", "libmp3lame", "-id3v2_version", "0", "-write_xing", "0"};
    QTest::newRow("aac adts") << "a.aac" << QStringList{"-vn", "-c:a", "aac", "-f", "adts"};
}

// The first bytes of real files of each container the profiles read.
void TestStreamRules::realMediaIsMedia()
{
    QFETCH(QString, file);
    QFETCH(QStringList, codecs);
    const QString path = m_dir.filePath(file);
    // Two generated inputs of half a second each, a test picture (5 frames at 10 a second) and a
    // tone, so no sample media has to be kept with the tests.
    QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=0.5",
                     "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-shortest"};
    args += codecs;
    args << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // Also false when the program could not be started, so a machine without ffmpeg fails here and
    // does not skip the row.
    QVERIFY(ffmpeg.waitForFinished(60000));
    QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());
    // ffprobe must name a format first, so that a failure in the last line points at the sniffer
    // and not at a bad sample. The name itself is not compared with the row.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0", path});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY(!probe.readAllStandardOutput().trimmed().isEmpty());
    QFile media(path);
    QVERIFY(media.open(QIODevice::ReadOnly));
    // The sniffer gets no more than HeadBytes of the file, and a shorter file is handed over as it
    // is.
    QCOMPARE(StreamBodySniffer::sniff(media.read(StreamBodySniffer::HeadBytes)), Kind::Media);
}

void TestStreamRules::bodiesAreToldApart_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("html") << QByteArray("<!DOCTYPE html><html><body>Access denied</body></html>") << Kind::Page;
    QTest::newRow("html after a comment") << QByteArray("<!-- edge cache -->\n<html><body>x</body></html>") << Kind::Page;
    QTest::newRow("title alone") << QByteArray("<title>403 Forbidden</title>") << Kind::Page;
    QTest::newRow("xml error") << QByteArray("<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code></Error>") << Kind::Page;
    QTest::newRow("json") << QByteArray("{\"error\": \"expired\"}") << Kind::Page;
    // The three BOM bytes are not ASCII, yet they must not turn the text into binary data.
    QTest::newRow("plain words after a BOM") << QByteArray("\xef\xbb\xbfPlease log in.\r\n") << Kind::Page;
    QTest::newRow("UTF-8 words") << QByteArray("Zugriff verweigert: Schl\xc3\xbcssel ung\xc3\xbcltig") << Kind::Page;
    // 0xE2 opens a three-byte letter and two bytes of it are there. Because the head ends at that
    // point the letter counts as cut, not broken; compare the row "broken UTF-8 is binary", where
    // the bad sequence stands in the middle.
    QTest::newRow("a letter cut by the end of the head") << QByteArray("Fehler \xe2\x80") << Kind::Page;
    // 'G' is 0x47, the sync byte that starts a transport stream packet, so one match at the start
    // must not be enough.
    QTest::newRow("a 'G' is no transport stream") << QByteArray("Gateway Timeout") << Kind::Page;
    QTest::newRow("'ID3' in words is no tag") << QByteArray("ID3 tags are not served here") << Kind::Page;
    // The explicit size keeps the zero bytes, since a plain literal would end at the first one.
    // The literal is split because a \x escape swallows following hex digits, and the 'A' of "AVI
    // " is one.
    QTest::newRow("riff") << QByteArray("RIFF\x24\x00\x00\x00" "AVI ", 12) << Kind::Media;
    // An MP4 box starts with a four-byte big-endian size, here 0x18 = 24, and its type follows at
    // byte 4. The next two rows open with other box types, so "ftyp" must not be required.
    QTest::newRow("mp4 box") << QByteArray("\x00\x00\x00\x18" "ftypmp42", 12) << Kind::Media;
    QTest::newRow("mdat first") << QByteArray("\x00\x00\x10\x00mdat", 8) << Kind::Media;
    QTest::newRow("moov first") << QByteArray("\x00\x00\x10\x00moov", 8) << Kind::Media;
    QTest::newRow("flv") << QByteArray("FLV\x01\x05\x00\x00\x00\x09", 9) << Kind::Media;
    QTest::newRow("ebml") << QByteArray("\x1a\x45\xdf\xa3\x9f\x42\x86\x81", 8) << Kind::Media;
    QTest::newRow("ogg") << QByteArray("OggS\x00\x02", 6) << Kind::Media;
    QTest::newRow("asf") << QByteArray("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9", 10) << Kind::Media;
    QTest::newRow("program stream") << QByteArray("\x00\x00\x01\xba\x44", 5) << Kind::Media;
    QTest::newRow("mpeg audio frame") << QByteArray("\xff\xfb\x90\x64", 4) << Kind::Media;
    QTest::newRow("adts frame") << QByteArray("\xff\xf1\x50\x80", 4) << Kind::Media;
    // FF FE begins with eleven set bits, just like an MPEG audio frame. The third byte, '<' or
    // 0x3C, carries the reserved sample rate value 11, which no real frame has. Such text is
    // expected as OtherData, not as Page.
    QTest::newRow("UTF-16 mark is no audio frame") << QByteArray("\xff\xfe<\x00h\x00", 6) << Kind::OtherData;
    QTest::newRow("unknown binary") << QByteArray("\x00\x01\x02\x03\x10\x20", 6) << Kind::OtherData;
    QTest::newRow("broken UTF-8 is binary") << QByteArray("abc\xc3(def") << Kind::OtherData;
    // An empty head is neither page nor media.
    QTest::newRow("nothing to tell by") << QByteArray() << Kind::OtherData;
    // Two packets of 188 bytes: the sync byte stands at 0 and again at 188, and that repetition is
    // what sets it apart from the "Gateway Timeout" row.
    QByteArray ts(376, '\0');
    ts[0] = 0x47;
    ts[188] = 0x47;
    QTest::newRow("transport stream") << ts << Kind::Media;
}

void TestStreamRules::bodiesAreToldApart()
{
    QFETCH(QByteArray, head);
    QFETCH(Kind, kind);
    QCOMPARE(StreamBodySniffer::sniff(head), kind);
}

void TestStreamRules::answersAreRead_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<bool>("chunked");
    // From here on the columns are expected results. -1 means unknown, and declaredEnd tells
    // whether the answer itself marks where its body ends, by a length or by chunking.
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("declaredEnd");
    QTest::newRow("200 with a length") << 200 << QByteArray() << qint64(500) << false << qint64(0) << qint64(500) << true;
    QTest::newRow("200 chunked") << 200 << QByteArray() << qint64(-1) << true << qint64(0) << qint64(-1) << true;
    // With neither length nor chunking the body ends when the connection closes, which looks the
    // same as a broken transfer.
    QTest::newRow("200 ending by closing") << 200 << QByteArray() << qint64(-1) << false << qint64(0) << qint64(-1) << false;
    // Both ends of a range are inclusive: 984734 - 884735 + 1 = 100000 bytes. The total is that of
    // the whole file, not of this part.
    QTest::newRow("short 206") << 206 << QByteArray("bytes 884735-984734/1765011") << qint64(100000) << false
                               << qint64(884735) << qint64(1765011) << true;
    QTest::newRow("206 of unknown length") << 206 << QByteArray("bytes 10-19/*") << qint64(10) << false << qint64(10)
                                           << qint64(-1) << true;
    // The start stays unknown instead of becoming 0, so that such a part cannot pass for one from
    // the first byte.
    QTest::newRow("206 without its range") << 206 << QByteArray() << qint64(10) << false << qint64(-1) << qint64(-1) << true;
    // A range that ends before it starts is dropped altogether: even the readable total of 100 is
    // not used.
    QTest::newRow("206 with a range backwards") << 206 << QByteArray("bytes 20-10/100") << qint64(10) << false
                                                << qint64(-1) << qint64(-1) << true;
    QTest::newRow("416 names the length") << 416 << QByteArray("bytes */1765011") << qint64(0) << false << qint64(0)
                                          << qint64(1765011) << true;
}

void TestStreamRules::answersAreRead()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, contentLength);
    QFETCH(bool, chunked);
    QFETCH(qint64, first);
    QFETCH(qint64, total);
    QFETCH(bool, declaredEnd);
    const StreamAnswer a = StreamAnswer::parse(status, contentRange, contentLength, chunked);
    QCOMPARE(a.first, first);
    QCOMPARE(a.total, total);
    QCOMPARE(a.declaredEnd, declaredEnd);
    // The length has no column because it follows from the inputs: the declared one, or -1 for a
    // chunked body.
    QCOMPARE(a.length, chunked ? qint64(-1) : contentLength);
}

void TestStreamRules::answersArePlaced_data()
{
    // The partial file holds 1000 bytes; a request asks from 999 (the
    // byte asked twice) or, to learn the end, from 1000.
    QTest::addColumn<qint64>("from");
    QTest::addColumn<bool>("endCheck");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("contentLength");
    // This flag and the next are findings made before placing; they are handed to place() as they
    // stand.
    QTest::addColumn<bool>("sameSource");
    QTest::addColumn<bool>("overlapMatches");
    QTest::addColumn<Placement>("placement");
    QTest::addColumn<qint64>("offset");
    // The part holds 4999 - 999 + 1 = 4001 bytes. The first repeats the last byte held, which
    // leaves 4000 new ones and a file of 5000.
    QTest::newRow("the rest") << qint64(999) << false << 206 << QByteArray("bytes 999-4999/5000") << qint64(4001)
                              << true << true << Placement::Append << qint64(999);
    QTest::newRow("a short part of the rest") << qint64(999) << false << 206 << QByteArray("bytes 999-1998/5000")
                                              << qint64(1000) << true << true << Placement::Append << qint64(999);
    QTest::newRow("another byte where they overlap") << qint64(999) << false << 206 << QByteArray("bytes 999-4999/5000")
                                                     << qint64(4001) << true << false << Placement::StartOver << qint64(999);
    QTest::newRow("another source") << qint64(999) << false << 206 << QByteArray("bytes 999-4999/5000") << qint64(4001)
                                    << false << true << Placement::StartOver << qint64(999);
    // 500 is neither the byte asked for nor 0, so the part is refused, although offset() still
    // reports where it starts.
    QTest::newRow("from another byte than asked") << qint64(999) << false << 206 << QByteArray("bytes 500-4999/5000")
                                                  << qint64(4500) << true << true << Placement::StartOver << qint64(500);
    // The parsed start is -1 here, and offset() falls back to the byte asked for.
    QTest::newRow("206 without a range: where asked") << qint64(999) << false << 206 << QByteArray() << qint64(4001)
                                                      << true << true << Placement::Append << qint64(999);
    QTest::newRow("the whole again") << qint64(999) << false << 200 << QByteArray() << qint64(5000) << true << true
                                     << Placement::Rewrite << qint64(0);
    QTest::newRow("a part from the first byte") << qint64(999) << false << 206 << QByteArray("bytes 0-4999/5000")
                                                << qint64(5000) << true << true << Placement::Rewrite << qint64(0);
    // Asking from 1000 repeats no byte, so there is no overlap to compare and overlapMatches being
    // false does not matter.
    QTest::newRow("end check: more") << qint64(1000) << true << 206 << QByteArray("bytes 1000-4999/5000")
                                     << qint64(4000) << true << false << Placement::Append << qint64(1000);
    // A 200 starts at byte 0 and so brings nothing after byte 1000. Without a length, or with one
    // equal to the 1000 bytes held, the file is taken as complete; the row with 5000 shows a
    // different length, and the file is rewritten.
    QTest::newRow("end check: 200 without a length") << qint64(1000) << true << 200 << QByteArray() << qint64(-1)
                                                     << true << false << Placement::EarlierBodyWhole << qint64(0);
    QTest::newRow("end check: 200 of our length") << qint64(1000) << true << 200 << QByteArray() << qint64(1000)
                                                  << true << false << Placement::EarlierBodyWhole << qint64(0);
    QTest::newRow("end check: 200 of another length") << qint64(1000) << true << 200 << QByteArray() << qint64(5000)
                                                      << true << false << Placement::Rewrite << qint64(0);
}

void TestStreamRules::answersArePlaced()
{
    QFETCH(qint64, from);
    QFETCH(bool, endCheck);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, contentLength);
    QFETCH(bool, sameSource);
    QFETCH(bool, overlapMatches);
    QFETCH(Placement, placement);
    QFETCH(qint64, offset);
    const Ask ask{1000, from, endCheck};
    const StreamAnswer answer = StreamAnswer::parse(status, contentRange, contentLength, false);
    QCOMPARE(StreamAssembly::place(ask, answer, sameSource, overlapMatches), placement);
    // offset() knows nothing of the two flags, so rows that start over expect an offset too.
    QCOMPARE(StreamAssembly::offset(ask, answer), offset);
}

void TestStreamRules::endsAreJudged_data()
{
    // The size of the whole file after this body, while bodyBytes counts this body alone: 1765011
    // - 880276 = 884735 bytes were there before it in the first row.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<qint64>("length"); // the body's declared length; -1 none
    // 0 stands for an unknown total in this table, unlike the -1 of a parsed answer.
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("takesRanges");
    QTest::addColumn<Verdict>("verdict");
    QTest::newRow("all of the length") << qint64(1765011) << qint64(880276) << qint64(880276) << qint64(1765011) << 206
                                       << false << true << Verdict::Whole;
    // The body is complete at 100000 bytes, but the file still lacks 1765011 - 984735 = 780276.
    QTest::newRow("a short part") << qint64(984735) << qint64(100000) << qint64(100000) << qint64(1765011) << 206
                                  << false << true << Verdict::Continue;
    QTest::newRow("a part cut before its own length") << qint64(954735) << qint64(70000) << qint64(100000)
                                                      << qint64(1765011) << 206 << false << true << Verdict::Cut;
    QTest::newRow("a 200 cut before its length") << qint64(70000) << qint64(70000) << qint64(200000) << qint64(200000)
                                                 << 200 << false << true << Verdict::Cut;
    // Complete by its own length, yet 1200 bytes exceed the total of 1000, so the file cannot be
    // continued.
    QTest::newRow("more than the length") << qint64(1200) << qint64(1200) << qint64(1200) << qint64(1000) << 206
                                          << false << true << Verdict::StartOver;
    QTest::newRow("206 of unknown length") << qint64(1000) << qint64(10) << qint64(10) << qint64(0) << 206 << false
                                           << true << Verdict::CheckEnd;
    // 5 of 10 declared bytes came. The missing bytes decide before the unknown total does, so this
    // is Cut and not CheckEnd.
    QTest::newRow("206 of unknown length, cut") << qint64(995) << qint64(5) << qint64(10) << qint64(0) << 206 << false
                                                << true << Verdict::Cut;
    QTest::newRow("chunked 200") << qint64(1000) << qint64(1000) << qint64(-1) << qint64(0) << 200 << true << true
                                 << Verdict::Whole;
    // Nothing marked the end, but a server that takes ranges can be asked for more. In the next
    // row it cannot, so the closed body has to be accepted as whole.
    QTest::newRow("closed, ranges claimed") << qint64(1000) << qint64(1000) << qint64(-1) << qint64(0) << 200 << false
                                            << true << Verdict::CheckEnd;
    QTest::newRow("closed, no ranges") << qint64(1000) << qint64(1000) << qint64(-1) << qint64(0) << 200 << false
                                       << false << Verdict::Whole;
}

void TestStreamRules::endsAreJudged()
{
    QFETCH(qint64, size);
    QFETCH(qint64, bodyBytes);
    QFETCH(qint64, length);
    QFETCH(qint64, total);
    QFETCH(int, status);
    QFETCH(bool, chunked);
    QFETCH(bool, takesRanges);
    QFETCH(Verdict, verdict);
    // No Content-Range is passed, so the 206 rows parse without a start or a total. The total
    // reaches judge() as an argument of its own.
    const StreamAnswer last = StreamAnswer::parse(status, QByteArray(), length, chunked);
    QCOMPARE(StreamAssembly::judge(size, bodyBytes, total, last, takesRanges), verdict);
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestStreamRules)
#include "tst_streamrules.moc"
