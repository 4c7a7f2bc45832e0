// The source clip's pieces of the engine command line: trim, input and
// geometry, and the display-size fit they share with the job.

#include "ztClip.h"
#include "ztProfile.h"

#include <QtTest>

#include "CommaLocale.h"

namespace {

// The code under test speaks std::wstring; comparing as QString lets a failed QCOMPARE print both
// texts.
QString q(const std::wstring& s) { return QString::fromStdWString(s); }
std::wstring w(const QString& s) { return s.toStdWString(); }

// The aspect is given apart from the pixel size because the two may differ: 720x480 is tested as a
// 1.7778 picture below. The path is fixed, and copyLeavesGeometryBehind reads it back.
ztClip clipOf(int width, int height, double aspect)
{
    ztClip c;
    c.SetPath(L"/media/in.mp4");
    c.SetWidth(width);
    c.SetHeight(height);
    c.SetAspect(aspect);
    return c;
}

ztProfile profileWithTimes(qint64 startUs, qint64 durationUs)
{
    ztProfile p;
    // The times go in as whole microseconds in profile text, through the same parser that reads a
    // profile: 2500000 comes out of the trim options as 2.50 seconds.
    p.Parse("[Profile]\nID=t\nStart=" + std::to_string(startUs) + "\nDuration=" + std::to_string(durationUs) + "\n");
    return p;
}

} // namespace

class TestZtClip : public QObject
{
    Q_OBJECT

private slots:
    void aspectFit_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("target");
        QTest::addColumn<int>("outW");
        QTest::addColumn<int>("outH");
        // 720 / 480 is 1.5, above the target, so the width stays and the height grows: 720 /
        // 1.3333 is just over 540, and 539 is expected. In the next row 1.3333 is below 1.7778, so
        // the height stays and 480 * 1.7778 = 853.3 becomes the even 852.
        QTest::newRow("wider than target: taller, one less") << 720 << 480 << 1.3333 << 720 << 539;
        QTest::newRow("narrower: wider, made even") << 640 << 480 << 1.7778 << 852 << 480;
        // 640 / 480 is less than 0.0005 away from 1.3338, which counts as equal.
        QTest::newRow("within tolerance kept") << 640 << 480 << 1.3338 << 640 << 480;
        QTest::newRow("no target") << 640 << 480 << 0.0 << 640 << 480;
        QTest::newRow("no aspect given") << 640 << 480 << -1.0 << 640 << 480;
        QTest::newRow("zero height kept") << 640 << 0 << 1.5 << 640 << 0;
    }
    void aspectFit()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, target);
        QFETCH(int, outW);
        QFETCH(int, outH);
        // No row expects -5, so an output that the call left unset shows as a failure.
        int ow = -5, oh = -5;
        ztAspectFit(w, h, target, ow, oh);
        QCOMPARE(ow, outW);
        QCOMPARE(oh, outH);
    }

    void geometry_data()
    {
        QTest::addColumn<int>("sw");
        QTest::addColumn<int>("sh");
        QTest::addColumn<double>("srcAspect");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("W");
        QTest::addColumn<int>("H");
        QTest::addColumn<QString>("aspectItem");
        QTest::addColumn<double>("profileAspect");
        QTest::addColumn<QString>("expected");

        QTest::newRow("same aspect, fit") << 640 << 480 << 1.3333 << 0 << 320 << 240 << "" << 1.0
                                          << " -s 320x240 -aspect 1.3333";
        // Bars and picture must add up to the target width: 58 + 364 + 58 = 480, with 364 / 272
        // close to 4:3. Both profile aspects have to give the same options.
        for (double pA : {1.7647, 1.0}) {
            const QByteArray tag = QByteArray::number(pA);
            QTest::newRow("4:3 into 480x272, fit, " + tag) << 640 << 480 << 1.3333 << 0 << 480 << 272 << "" << pA
                                                            << " -s 364x272 -aspect 1.7647 -padleft 58 -padright 58";
        }
        // Half-way splits the misfit: 30 lines go at the top and at the bottom, and bars of 30 a
        // side fill 420 up to 480. The fill mode below crops 58 twice and needs no bars.
        QTest::newRow("4:3 into 480x272, half-way")
            << 640 << 480 << 1.3333 << 1 << 480 << 272 << "" << 1.7647
            << " -croptop 30 -cropbottom 30 -s 420x272 -aspect 1.7647 -padleft 30 -padright 30";
        QTest::newRow("4:3 into 480x272, fill") << 640 << 480 << 1.3333 << 2 << 480 << 272 << "" << 1.7647
                                                << " -croptop 58 -cropbottom 58 -s 480x272 -aspect 1.7647";
        // At 1.7778 the source shows as 852x480, the even width that aspectFit expects for 480
        // lines. 320 * 480 / 852 gives 180 lines, and 240 - 180 leaves two bars of 30.
        QTest::newRow("wide into 320x240, fit") << 720 << 480 << 1.7778 << 0 << 320 << 240 << "" << 1.0
                                                << " -s 320x180 -aspect 1.3333 -padtop 30 -padbottom 30";
        // Filling 4:3 takes 640 of the 852 display columns; half of the other 212 is 106 a side.
        QTest::newRow("wide into 320x240, fill") << 720 << 480 << 1.7778 << 2 << 320 << 240 << "" << 1.0
                                                 << " -cropleft 106 -cropright 106 -s 320x240 -aspect 1.3333";
        // With neither crop nor bars, the -aspect option carries the source's shape: 852 / 480 =
        // 1.7750.
        QTest::newRow("wide into 320x240, stretch") << 720 << 480 << 1.7778 << 3 << 320 << 240 << "" << 1.0
                                                    << " -s 320x240 -aspect 1.7750";
        // A fixed ratio as aspect item leaves the -aspect option out; an empty item or "auto" puts
        // it in. The odd 321 goes up to 322.
        QTest::newRow("odd width made even, fixed aspect item")
            << 640 << 480 << 1.3333 << 0 << 321 << 240 << "16:9" << 1.0 << " -s 322x240";
        QTest::newRow("aspect item auto in any case") << 640 << 480 << 1.3333 << 0 << 320 << 240 << "AUTO" << 1.0
                                                      << " -s 320x240 -aspect 1.3333";
        QTest::newRow("no target size takes the source's") << 640 << 480 << 1.3333 << 0 << 0 << 0 << "" << 1.0
                                                            << " -s 640x480 -aspect 1.3333";
        QTest::newRow("mode -1: size only") << 640 << 480 << 1.3333 << -1 << 320 << 240 << "" << 1.7647
                                            << " -s 320x240";
        QTest::newRow("mode -1, width -1") << 640 << 480 << 1.3333 << -1 << -1 << 240 << "" << 1.0 << "";
        // Without a source size there is no shape to fit, so the options stay empty in these
        // modes, and a zero height must not reach a division.
        for (int zoom : {0, 1, 2, 3})
            QTest::newRow(qPrintable(QString("unknown source size, mode %1").arg(zoom)))
                << 0 << 0 << -1.0 << zoom << 320 << 240 << "" << 1.0 << "";
        QTest::newRow("unknown source size, mode -1") << 0 << 0 << -1.0 << -1 << 320 << 240 << "" << 1.0 << "";
    }
    void geometry()
    {
        QFETCH(int, sw);
        QFETCH(int, sh);
        QFETCH(double, srcAspect);
        QFETCH(int, zoom);
        QFETCH(int, W);
        QFETCH(int, H);
        QFETCH(QString, aspectItem);
        QFETCH(double, profileAspect);
        QFETCH(QString, expected);
        ztClip c = clipOf(sw, sh, srcAspect);
        // The text is kept in the clip: GetOptionString returns what this call left there.
        c.GetGeometryOptions(zoom, W, H, w(aspectItem).c_str(), profileAspect);
        QCOMPARE(q(c.GetOptionString()), expected);
    }

    // Under a decimal comma plain formatting would give "1,3333" and "30,00". Geometry and trim
    // are both checked, as each writes numbers of its own.
    void geometryIgnoresTheLocale()
    {
        CommaLocale comma;
        if (!comma.enter())
            QSKIP("localedef cannot make a test locale here");
        ztClip c = clipOf(640, 480, 1.3333);
        c.GetGeometryOptions(0, 320, 240, L"", 1.0);
        QCOMPARE(q(c.GetOptionString()), QString(" -s 320x240 -aspect 1.3333"));
        const ztProfile p = profileWithTimes(30000000, 2500000);
        QCOMPARE(q(c.GetTrimOptions(&p)), QString(" -ss 30.00 -t 2.50"));
    }

    void copyLeavesGeometryBehind()
    {
        ztClip c = clipOf(640, 480, 1.3333);
        c.SetInputMode(L"qt");
        c.GetGeometryOptions(0, 320, 240, L"", 1.0);
        // If the source clip had no option text, the empty strings of the copies below would prove
        // nothing.
        QVERIFY(!c.GetOptionString().empty());
        ztClip copy(c);
        QVERIFY(copy.GetOptionString().empty());
        QCOMPARE(q(copy.GetPath()), QString("/media/in.mp4"));
        QCOMPARE(copy.GetWidth(), 640);
        QCOMPARE(copy.GetAspect(), 1.3333);
        QCOMPARE(q(copy.GetInputMode()), QString("qt"));
        // Assignment is checked apart from the copy constructor: both must bring the size along
        // and leave the option text.
        ztClip assigned;
        assigned = c;
        QVERIFY(assigned.GetOptionString().empty());
        QCOMPARE(assigned.GetHeight(), 480);
    }

    void defaults()
    {
        ztClip c;
        // An end, duration or aspect that was not set is -1, while the start is 0. Null text is
        // taken as empty.
        QCOMPARE(c.GetStart(), qint64(0));
        QCOMPARE(c.GetEnd(), qint64(-1));
        QCOMPARE(c.GetDuration(), qint64(-1));
        QCOMPARE(c.GetAspect(), -1.0);
        c.SetPath(nullptr);
        c.SetInputMode(nullptr);
        QVERIFY(c.GetPath().empty());
        QVERIFY(c.GetInputMode().empty());
    }

    void trimAndInput_data()
    {
        QTest::addColumn<qint64>("startUs");
        QTest::addColumn<qint64>("durationUs");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain, no trim") << qint64(0) << qint64(0) << "" << "/m/a.flv" << " -i \"/m/a.flv\"";
        QTest::newRow("trim both") << qint64(30000000) << qint64(60000000) << "" << "/m/a.flv"
                                   << " -ss 30.00 -t 60.00 -i \"/m/a.flv\"";
        // 1000 microseconds are 0.001 s, which would print as 0.00, so the option is left out; the
        // same goes for the duration of 50 below.
        QTest::newRow("tiny start dropped") << qint64(1000) << qint64(0) << "" << "/m/a.flv" << " -i \"/m/a.flv\"";
        QTest::newRow("duration below the limit dropped") << qint64(0) << qint64(50) << "" << "/m/a.flv"
                                                          << " -i \"/m/a.flv\"";
        QTest::newRow("duration only") << qint64(0) << qint64(2500000) << "" << "/m/a.flv"
                                       << " -t 2.50 -i \"/m/a.flv\"";
        QTest::newRow("quicktime reader") << qint64(0) << qint64(0) << "qt" << "/m/a.mov"
                                          << " -f qt -i \"/m/a.mov\"";
        QTest::newRow("quicktime, any case") << qint64(0) << qint64(0) << "QT" << "/m/a.mov"
                                             << " -f qt -i \"/m/a.mov\"";
        QTest::newRow("directshow prefix") << qint64(0) << qint64(0) << "ds" << "/m/a.rm"
                                           << " -i \"DS:\\\\/m/a.rm\"";
        // The path's quotes are escaped, so it stays one argument; unescaped, -y and b.mp4 would
        // become arguments of their own.
        QTest::newRow("quote in the path stays inside")
            << qint64(0) << qint64(0) << "" << "/m/a\" -y \"b.mp4" << " -i \"/m/a\\\" -y \\\"b.mp4\"";
    }
    void trimAndInput()
    {
        QFETCH(qint64, startUs);
        QFETCH(qint64, durationUs);
        QFETCH(QString, mode);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const ztProfile p = profileWithTimes(startUs, durationUs);
        ztClip c;
        c.SetPath(w(path).c_str());
        c.SetInputMode(w(mode).c_str());
        QCOMPARE(q(c.GetInputOptions(&p)), expected);
        // The trim text has to lead the input text, which puts it in front of -i.
        QVERIFY(q(c.GetInputOptions(&p)).startsWith(q(c.GetTrimOptions(&p))));
    }

    void trimWithoutProfile()
    {
        ztClip c;
        c.SetPath(L"/m/a.flv");
        // Without a profile there are no times to trim by, and the null pointer gives an empty
        // text.
        QCOMPARE(q(c.GetTrimOptions(nullptr)), QString());
    }
};

QTEST_GUILESS_MAIN(TestZtClip)
#include "tst_ztclip.moc"
