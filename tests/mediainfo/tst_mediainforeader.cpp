/*
 * Runs a media reader over small sample files and compares the text record it fills with what
 * ffprobe reports for the same file, then with fixed expectations. The samples are made once in a
 * temporary directory that the tests share, so a failure there leaves the rest nothing to read.
 * Each test makes its own reader, calls Read() and only then looks at GetInfo(). The return value
 * tells the outcome: 3 for a file with video, 2 for audio alone, 0 for a file that opens without
 * streams and 4 for one that cannot be read.
 */
#include "MediaInfoReader.h"
#include "CommaLocale.h"
#include "MediaSamples.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

namespace {
// An absent key gives a null string. QCOMPARE treats null and empty strings as equal, so a test
// that must tell a missing key from an empty value needs has() or the iterator.
QString value(const MediaInfoMap& m, const wchar_t* key)
{
    const auto it = m.find(key);
    return it == m.end() ? QString() : QString::fromStdWString(it->second);
}
bool has(const MediaInfoMap& m, const wchar_t* key)
{
    return m.count(key) != 0;
}
// Turns a fraction written with a slash or a colon into fixed-point text: "25/2" gives
// "12.500000". With scale 1.5 and four decimals, "32:27" gives "1.7778". Text that is not two
// parts, or has a zero denominator, gives an empty string instead of a division by zero.
QString ratio(const QString& fraction, double scale = 1.0, int decimals = 6)
{
    const QStringList parts = fraction.split(QRegularExpression(QStringLiteral("[/:]")));
    if (parts.size() != 2 || parts[1].toDouble() == 0)
        return QString();
    return QString::number(scale * parts[0].toDouble() / parts[1].toDouble(), 'f', decimals);
}
} // namespace

class TestMediaInfoReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const MediaSamples::Sample& s : MediaSamples::all())
            QVERIFY2(!MediaSamples::make(m_dir.path(), s).isEmpty(), s.name);
        QVERIFY(!MediaSamples::makeRotated(m_dir.path()).isEmpty());
        // A file that opens without a single stream: a metadata file.
        QFile tags(m_dir.filePath("tags.txt"));
        // The file is closed, and its text flushed, when tags goes out of scope, so the tests that
        // run later find it complete.
        QVERIFY(tags.open(QIODevice::WriteOnly));
        tags.write(";FFMETADATA1\ntitle=Only words\n");
    }

    void matchesFfprobe_data()
    {
        QTest::addColumn<QString>("name");
        // Samples with neither video nor audio get no row, since there are no streams to compare;
        // such files belong to edgeCases().
        for (const MediaSamples::Sample& s : MediaSamples::all())
            if (s.video || s.audio)
                QTest::newRow(s.name) << QString::fromLatin1(s.name);
    }
    void matchesFfprobe()
    {
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        const QJsonObject probe = MediaSamples::probe(path);
        QVERIFY(!probe.isEmpty());
        const QJsonObject format = probe.value("format").toObject();

        MediaInfoReader reader;
        const int result = reader.Read(path.toStdWString());
        const MediaInfoMap& info = reader.GetInfo();

        if (format.contains("duration")) {
            // ffprobe gives seconds as text while the record counts microseconds, so "1.5" becomes
            // 1500000. A difference of one is accepted because either side may have rounded the
            // last digit.
            const qint64 expected = qRound64(format.value("duration").toString().toDouble() * 1e6);
            QVERIFY(qAbs(value(info, L"duration").toLongLong() - expected) <= 1);
        } else {
            QVERIFY(!has(info, L"duration"));
        }
        const QString bitrate = format.value("bit_rate").toString();
        // An unknown overall bitrate is recorded as "-1", whereas an unknown stream bitrate
        // further down is expected as "0": there the missing text converts to 0 through toInt().
        QCOMPARE(value(info, L"bitrate"), bitrate.isEmpty() || bitrate == "0" ? QStringLiteral("-1") : bitrate);

        bool video = false, audio = false;
        for (const QJsonValue& v : probe.value("streams").toArray()) {
            const QJsonObject st = v.toObject();
            const QString type = st.value("codec_type").toString();
            if (type == "video") {
                video = true;
                QString codec = st.value("codec_name").toString();
                if (codec == "flv1")
                    codec = "flv"; // the decoder's name, which the record shows
                QCOMPARE(value(info, L"vname"), codec);
                QCOMPARE(value(info, L"vwidth"), QString::number(st.value("width").toInt()));
                QCOMPARE(value(info, L"vheight"), QString::number(st.value("height").toInt()));
                QCOMPARE(value(info, L"vframerate"), ratio(st.value("r_frame_rate").toString()));
                QCOMPARE(value(info, L"vbitrate"), QString::number(st.value("bit_rate").toString().toInt()));
                // The display aspect is the pixel ratio times the sample aspect. A missing sample
                // aspect makes ratio() return an empty string and "0:1" makes it return "0.0000";
                // both must show in the record as "0.0000".
                const double wh = double(st.value("width").toInt()) / st.value("height").toInt();
                const QString sar = ratio(st.value("sample_aspect_ratio").toString(), wh, 4);
                QCOMPARE(value(info, L"aspect_ratio"), sar.isEmpty() ? QStringLiteral("0.0000") : sar);
                // ffprobe leaves out a field order that is not known
                QCOMPARE(has(info, L"vfieldorder"), st.contains("field_order"));
                // When the key is missing on both sides, two null strings are compared and match;
                // the has() check before it catches a key present on one side only.
                QCOMPARE(value(info, L"vfieldorder"), st.value("field_order").toString());
            } else if (type == "audio") {
                audio = true;
                QCOMPARE(value(info, L"abitrate"), QString::number(st.value("bit_rate").toString().toInt()));
            }
        }
        QCOMPARE(value(info, L"hasaudio"), audio ? QStringLiteral("1") : QStringLiteral("0"));
        // Video decides the result even when there is sound too, so 2 means sound without a
        // picture.
        QCOMPARE(result, video ? 3 : audio ? 2 : 0);
    }

    // Each row checks one key of one file, so a file with several expectations, such as the
    // rotated one, is read again for every row.
    void edgeCases_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // null: key absent
        QTest::newRow("mp3 is audio") << "tone.mp3" << 2 << "hasaudio" << "1";
        QTest::newRow("mp3 has no picture") << "tone.mp3" << 2 << "vwidth" << QString();
        QTest::newRow("video without audio") << "silent.mp4" << 3 << "hasaudio" << "0";
        QTest::newRow("real frame rate 25/2") << "slow.mp4" << 3 << "vframerate" << "12.500000";
        QTest::newRow("sample aspect 32/27") << "wide.avi" << 3 << "aspect_ratio" << "1.7778";
        // 16 bits times 2 channels is 32 bits per sample frame; at 22050 frames a second that
        // makes 705600.
        QTest::newRow("16-bit stereo pcm") << "pcm.wav" << 2 << "abitrate" << QString::number(32 * 22050);
        // a picture turned by its display matrix is shown turned
        QTest::newRow("rotated width") << "rotated.mp4" << 3 << "vwidth" << "360";
        QTest::newRow("rotated height") << "rotated.mp4" << 3 << "vheight" << "640";
        // The aspect has to follow the turned size: 360 / 640 = 0.5625, not 640 / 360 = 1.7778.
        QTest::newRow("rotated aspect") << "rotated.mp4" << 3 << "aspect_ratio" << "0.5625";
        QTest::newRow("no duration") << "nodur.h264" << 3 << "duration" << QString();
        QTest::newRow("top field first") << "tff.ts" << 3 << "vfieldorder" << "tt";
        QTest::newRow("bottom field first") << "bff.ts" << 3 << "vfieldorder" << "bb";
        QTest::newRow("progressive") << "clip.mp4" << 3 << "vfieldorder" << "progressive";
        QTest::newRow("opens without streams") << "tags.txt" << 0 << "hasaudio" << "0";
        // Result 4 leaves even hasaudio out, unlike the row above, where a file that opens without
        // streams still records "0".
        QTest::newRow("random bytes") << "random.mp4" << 4 << "hasaudio" << QString();
        QTest::newRow("missing file") << "missing.mp4" << 4 << "bitrate" << QString();
    }
    void edgeCases()
    {
        QFETCH(QString, name);
        QFETCH(int, result);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        MediaInfoReader reader;
        QCOMPARE(reader.Read(m_dir.filePath(name).toStdWString()), result);
        const auto it = reader.GetInfo().find(key.toStdWString());
        // isNull() is used and not isEmpty(), because only a null expectation means that the key
        // must be absent.
        if (expected.isNull())
            QVERIFY(it == reader.GetInfo().end());
        else
            QCOMPARE(it == reader.GetInfo().end() ? QStringLiteral("<absent>") : QString::fromStdWString(it->second),
                     expected);
    }

    // One reader goes from video to audio to an unreadable file. Keys of the previous file must
    // not survive, even when the next read fails.
    void recordIsEmptiedOnEachRead()
    {
        MediaInfoReader reader;
        QCOMPARE(reader.Read(m_dir.filePath("clip.mp4").toStdWString()), 3);
        QVERIFY(has(reader.GetInfo(), L"vwidth"));
        QCOMPARE(reader.Read(m_dir.filePath("tone.mp3").toStdWString()), 2);
        QVERIFY(!has(reader.GetInfo(), L"vwidth"));
        QCOMPARE(reader.Read(m_dir.filePath("random.mp4").toStdWString()), 4);
        QVERIFY(reader.GetInfo().empty());
    }

    // Under a decimal comma, C formatting would turn 12.500000 into 12,500000. The frame rate is
    // read while such a locale is in force, to show that the record keeps the point.
    void numbersIgnoreTheUserLocale()
    {
        if (!CommaLocale::enter(m_dir.filePath("locale")))
            QSKIP("no locale with a decimal comma can be made here");
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        QCOMPARE(QByteArray(probe), QByteArray("0,5")); // the locale is in force
        MediaInfoReader reader;
        reader.Read(m_dir.filePath("slow.mp4").toStdWString());
        // The locale belongs to the whole process, so it is left before the comparison, which
        // returns from the function when it fails.
        CommaLocale::leave();
        QCOMPARE(value(reader.GetInfo(), L"vframerate"), QStringLiteral("12.500000"));
    }

    // The name holds accented letters, a space and double quotes, so the path must reach the file
    // unchanged, without quoting or narrowing to plain ASCII.
    void unicodeAndQuoteInFileName()
    {
        const QString path = m_dir.filePath(QStringLiteral("\u00e9t\u00e9 \"x\".mov"));
        QVERIFY(QFile::copy(m_dir.filePath("clip.mov"), path));
        MediaInfoReader reader;
        QCOMPARE(reader.Read(path.toStdWString()), 3);
        QCOMPARE(value(reader.GetInfo(), L"vwidth"), QStringLiteral("320"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_APPLESS_MAIN(TestMediaInfoReader)
#include "tst_mediainforeader.moc"
