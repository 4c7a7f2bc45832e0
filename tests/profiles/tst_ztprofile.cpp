// The profile library over profile files written by the test, and the
// shipped catalogue read as the program reads it.

#include "TestEnv.h"
#include "ztProfile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "CommaLocale.h"
#include <cstdio>

namespace {

std::wstring w(const QString& s) { return s.toStdWString(); }
QString q(const std::wstring& s) { return QString::fromStdWString(s); }

// The destructor of f closes the file, so the text has been flushed by the time a caller loads the
// folder. A failed QVERIFY leaves only this helper and marks the test failed; the caller still
// runs on.
void writeProfile(const QString& dir, const QString& fileName, const QByteArray& text)
{
    QFile f(dir + QLatin1Char('/') + fileName);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Builds a complete profile around id: for "alpha" the name is "Name of alpha" and the short name
// "Salpha". The head text goes in after Type=1 and Order, still inside [Profile], so a test can
// pass another "Type=0" line there and count on the later line winning.
QByteArray profileText(const QByteArray& id, int order, const QByteArray& items = QByteArray(),
                       const QByteArray& head = QByteArray())
{
    return "[Profile]\nID=" + id + "\nName=Name of " + id + "\nSName=S" + id + "\nFormat=mp4\nExt=mp4\nType=1\n" +
           "Order=" + QByteArray::number(order) + "\n" + head + "\n[Items]\n" + items;
}

// Reads the ids from the shared manager in list order, so a comparison checks the sorting as well
// as the selection.
QStringList listedIds()
{
    QStringList ids;
    for (const ztProfileInfo& info : ztManager::GetInstance()->m_ProfileList)
        ids << q(info.GetID());
    return ids;
}

} // namespace

// The tests share two things: the folder m_dir and the single ztManager with its list and filter.
// Qt Test runs the slots in the order they are declared, and some of the expected counts depend on
// that order.
class TestZtProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString d = m_dir.path();
        // Written out of order on purpose: creation order would give gamma first, while the Order
        // values 10, 20, 20, 30 ask for alpha first. beta and beta2 share the value 20, so the
        // expected lists also fix how a tie comes out.
        writeProfile(d, "gamma.prf", profileText("gamma", 30));
        writeProfile(d, "alpha.prf", profileText("alpha", 10));
        writeProfile(d, "beta.prf", profileText("beta", 20));
        writeProfile(d, "beta2.prf", profileText("beta2", 20));
        // Not profiles: wrong extension, id not matching the file name, no id.
        writeProfile(d, "notes.txt", profileText("notes", 1));
        // Both this profile and the one in notes.txt carry Order=1, so if either were accepted it
        // would appear at the head of the list and break the comparison.
        writeProfile(d, "renamed.prf", profileText("other", 1));
        writeProfile(d, "empty.prf", "[Profile]\nName=nothing\n");
    }

    void managerListsInOrder_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        const QStringList all = {"alpha", "beta", "beta2", "gamma"};
        QTest::newRow("no filter") << QString() << all;
        QTest::newRow("one") << "beta" << QStringList{"beta"};
        // The filter names gamma first, yet alpha with Order 10 still comes before gamma with 30:
        // a filter selects and does not sort.
        QTest::newRow("listed, catalogue order wins") << "gamma|alpha" << QStringList{"alpha", "gamma"};
        QTest::newRow("unknown ids ignored") << "gamma|nosuch" << QStringList{"gamma"};
        // One leading tilde turns the whole list around, so gamma is left out too, not just beta.
        QTest::newRow("exclusion") << "~beta|gamma" << QStringList{"alpha", "beta2"};
        // beta2 stays although it begins with the excluded text, because ids are compared whole.
        QTest::newRow("exact ids, no prefixes") << "~beta" << QStringList{"alpha", "beta2", "gamma"};
        QTest::newRow("case matters") << "ALPHA" << QStringList();
        QTest::newRow("exclude nothing") << "~" << all;
    }
    void managerListsInOrder()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        ztManager* m = ztManager::GetInstance();
        // The filter has to be set before Load, which is the step that applies it.
        m->SetIDFilter(w(filter).c_str());
        QVERIFY(m->Load(w(m_dir.path()).c_str()));
        QCOMPARE(listedIds(), expected);
        // The "ALPHA" row expects an empty list, where neither GetAt(0) nor first() has an element
        // to return.
        if (!expected.isEmpty())
            QCOMPARE(q(m->GetAt(0).GetName()), "Name of " + expected.first());
    }

    void filterLimitsOnlyTheNextLoad()
    {
        ztManager* m = ztManager::GetInstance();
        m->SetIDFilter(L"alpha");
        m->Load(w(m_dir.path()).c_str());
        QCOMPARE(listedIds(), QStringList{"alpha"});
        // Nothing sets a filter between the two loads. The first one used up "alpha", so this one
        // lists all four profiles again.
        m->Load(w(m_dir.path()).c_str());
        QCOMPARE(listedIds().size(), 4);
    }

    void missingFolderGivesEmptyList()
    {
        ztManager* m = ztManager::GetInstance();
        // Fills the list first. Without this the check for an empty list could pass simply because
        // nothing had been loaded, and would not show that the failed load clears old entries.
        m->Load(w(m_dir.path()).c_str());
        QVERIFY(!m->Load(L"/nonexistent/profiles"));
        QVERIFY(m->m_ProfileList.empty());
    }

    void profileValues()
    {
        const QString d = m_dir.path();
        // This adds a fifth valid profile to the shared folder. The tests that expect exactly four
        // entries are declared above and have run by now; a new test that counts entries after
        // this point would find five.
        writeProfile(d, "full.prf",
                     "# comment\n[Profile]\nID=full\nName=Full profile\nSName= DivX \nFormat=qt\nExt=mov\nType=3\n"
                     "Zoom=2\nAspect=1.7778\nStart=30000000\nDuration=60000000\nOrder=5\n\n[Items]\n"
                     "vcodec=h264\ns=640x480\nr=23.976\npi=0.5\n");
        ztProfile p;
        p.SetID(L"full");
        QVERIFY(p.Load(w(d).c_str()));
        QCOMPARE(q(p.GetName()), QString("Full profile"));
        // The file has blanks on both sides of DivX, so the value must be trimmed when it is read.
        QCOMPARE(q(p.GetSName()), QString("DivX"));
        QCOMPARE(q(p.GetFormat()), QString("qt"));
        QCOMPARE(q(p.GetExtName()), QString("mov"));
        QCOMPARE(int(p.GetType()), int(PROFILE_TYPE_IMAGE));
        QCOMPARE(p.GetZoom(), 2);
        QCOMPARE(p.GetAspectratio(), 1.7778);
        QCOMPARE(p.GetStartTime(), qint64(30000000));
        QCOMPARE(p.GetDuration(), qint64(60000000));
        int pw = 0, ph = 0;
        // The size has no key of its own under [Profile]: GetSize takes it from the item s=640x480
        // and splits it into the two output arguments.
        QVERIFY(p.GetSize(pw, ph));
        QCOMPARE(pw, 640);
        QCOMPARE(ph, 480);
        QVERIFY(p.GetProfileItem(L"r"));
        QCOMPARE(q(p.GetProfileItem(L"r")->GetValue()), QString("23.976"));
        // An item that is not in the file gives a null pointer here, but an empty string through
        // GetItemValue. Callers that use the pointer must test it first.
        QVERIFY(!p.GetProfileItem(L"acodec"));
        QCOMPARE(q(p.GetItemValue(L"acodec")), QString());

        ztProfile copy;
        // The copy must own its items. Writing 720x576 to it and then reading 640 from p again
        // shows that the two profiles do not share them.
        copy.CopyFrom(p);
        copy.SetItemValue(L"s", L"720x576");
        QVERIFY(copy.GetSize(pw, ph));
        QCOMPARE(pw, 720);
        QVERIFY(p.GetSize(pw, ph));
        QCOMPARE(pw, 640); // the original is untouched
    }

    void numbersIgnoreTheLocale()
    {
        // A decimal comma locale must not change what the files say.
        CommaLocale comma;
        if (!comma.enter())
            QSKIP("localedef cannot make a test locale here");
        char probe[16];
        // Proves that the comma is really in force. If the locale had not taken effect, the checks
        // below would pass without testing anything.
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        QCOMPARE(QByteArray(probe), QByteArray("1,5"));
        ztProfile p;
        QVERIFY(p.Parse("[Profile]\nID=x\nAspect=1.7778\n[Items]\nab=1.5k\n"));
        QCOMPARE(p.GetAspectratio(), 1.7778);
        // 1.5k is 1500 bits per second; over 8 s that is 12000 bits, or 1500 bytes. A reader that
        // expects a comma would stop at the point, take 1 in place of 1.5 and miss this figure.
        QCOMPARE(qint64(p.CalcAVOutputFileSize(8000000, 0, 0, 3)), qint64(1500));
    }

    void unknownOrUnsafeIdLoadsNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("missing") << "nosuch";
        QTest::newRow("empty") << "";
        QTest::newRow("parent folder") << "../alpha";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("hidden") << ".alpha";
        // The file renamed.prf does exist, but it says ID=other, so finding the file is not enough
        // for a load to succeed.
        QTest::newRow("id differs from file") << "renamed";
    }
    void unknownOrUnsafeIdLoadsNothing()
    {
        QFETCH(QString, id);
        ztProfile p;
        // Loads a good profile first, so that the short name "Salpha" and the extension "mp4" are
        // there to be cleared. The failed load must leave no trace of them and keep only the id
        // that was asked for.
        p.SetID(L"alpha");
        QVERIFY(p.Load(w(m_dir.path()).c_str()));
        p.SetID(w(id).c_str());
        QVERIFY(!p.Load(w(m_dir.path()).c_str()));
        QVERIFY(p.GetSName().empty());
        QVERIFY(p.GetExtName().empty());
        QVERIFY(p.GetTrxString(true).empty());
        QVERIFY(p.GetName().empty());
        QCOMPARE(q(p.GetID()), id);
    }

    void trxString_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QString>("setKey");
        QTest::addColumn<QString>("setValue");
        QTest::addColumn<QString>("expected");
        // With type 1 the items s and r are left out, and so are aspect=Auto, vol, 2-pass,
        // cbrorvbr and vbrquality. What remains keeps the order of the items, with a blank before
        // each option.
        const QByteArray video = "vcodec=h264\ns=320x240\nb=768k\nr=29.97\naspect=Auto\nacodec=aac\nab=128k\n"
                                 "vol=100%\n2-pass=False\ncbrorvbr=CBR\nvbrquality=5\n";
        QTest::newRow("video: size and rate come from the job")
            << 1 << video << QString() << QString() << " -vcodec h264 -b 768k -acodec aac -ab 128k";
        // A key that was not in the profile is appended, so -an comes last. It is a switch: "true"
        // writes the bare option and "false" writes nothing, as the next row shows.
        QTest::newRow("video: no audio written") << 1 << video << "an" << "true"
                                                 << " -vcodec h264 -b 768k -acodec aac -ab 128k -an";
        QTest::newRow("an false") << 1 << video << "an" << "false" << " -vcodec h264 -b 768k -acodec aac -ab 128k";
        // With type 2 the size is written out, and the new value takes the place of 640x480
        // instead of adding a second -s.
        QTest::newRow("copy type: size written takes effect")
            << 2 << QByteArray("vcodec=copy\ns=640x480\n") << "s" << "720x576" << " -vcodec copy -s 720x576";
        QTest::newRow("fixed aspect") << 1 << QByteArray("aspect=16:9\nvcodec=mpeg4\n") << QString() << QString()
                                      << " -aspect 16:9 -vcodec mpeg4";
        QTest::newRow("audio profile") << 0 << QByteArray("vn=true\nacodec=mp3\nab=192k\nar=44100\nac=2\n")
                                       << QString() << QString() << " -vn -acodec mp3 -ab 192k -ar 44100 -ac 2";
        // The values fall out for different reasons: blanks inside "h264 -i x", a leading dash in
        // "-y" and quotes around 1. The keys i and y are not accepted whatever they hold. One bad
        // item does not spoil the rest, so ar survives.
        QTest::newRow("unknown keys and unsafe values dropped")
            << 1 << QByteArray("i=/etc/passwd\ny=1\nvcodec=h264 -i x\nacodec=-y\nab=\"1\"\nar=44100\n") << QString()
            << QString() << " -ar 44100";
    }
    void trxString()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, items);
        QFETCH(QString, setKey);
        QFETCH(QString, setValue);
        QFETCH(QString, expected);
        ztProfile p;
        QVERIFY(p.Parse(profileText("t", 1, items, "Type=" + QByteArray::number(type) + "\n").toStdString()));
        if (!setKey.isEmpty())
            p.SetItemValue(w(setKey).c_str(), w(setValue).c_str());
        QCOMPARE(q(p.GetTrxString(true)), expected);
    }

    void h263Sizes_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("outW");
        QTest::addColumn<int>("outH");
        // The h263 rows agree with taking the largest standard size that fits inside the source:
        // 640x480 is too narrow for 704x576 and drops to 352x288. 100x80 is smaller than all of
        // them and is raised to the smallest, 128x96.
        QTest::newRow("exact QCIF") << 176 << 144 << "h263" << 176 << 144;
        QTest::newRow("VGA to CIF") << 640 << 480 << "h263" << 352 << 288;
        QTest::newRow("tiny to sub-QCIF") << 100 << 80 << "h263" << 128 << 96;
        QTest::newRow("HD to 4CIF") << 1280 << 720 << "h263" << 704 << 576;
        QTest::newRow("other codec kept") << 640 << 480 << "mpeg4" << 640 << 480;
    }
    void h263Sizes()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QString, codec);
        QFETCH(int, outW);
        QFETCH(int, outH);
        ztProfile p;
        int ow = 0, oh = 0;
        // The local w, a width, hides the string helper of the same name, hence the :: in front of
        // it. The profile is left empty because the codec is passed in.
        p.GetOutSizeForSpecialVcodec(w, h, ow, oh, ::w(codec).c_str());
        QCOMPARE(ow, outW);
        QCOMPARE(oh, outH);
    }

    void sizeEstimate_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("expected");
        // 10 s of a 1,000,000 b/s video and 128,000 b/s audio source.
        QTest::newRow("source rates, with audio") << QByteArray() << 1 << 3 << qint64(1410000);
        // Only the video counts in mode 2: 1,000,000 b/s for 10 s is 10,000,000 bits, or 1,250,000
        // bytes. Mode 3 in the row above adds the audio: 1,128,000 * 10 / 8 = 1,410,000.
        QTest::newRow("source rates, no audio") << QByteArray() << 1 << 2 << qint64(1250000);
        // The profile's own rates replace those of the source: (800,000 + 64,000) * 10 / 8 =
        // 1,080,000. The suffix k means 1000, not 1024.
        QTest::newRow("profile rates win") << QByteArray("b=800k\nab=64k\n") << 1 << 3 << qint64(1080000);
        // The source's video rate is ignored here, leaving 192,000 * 10 / 8 = 240,000.
        QTest::newRow("audio profile") << QByteArray("vn=true\nab=192k\n") << 0 << 3 << qint64(240000);
    }
    void sizeEstimate()
    {
        QFETCH(QByteArray, items);
        QFETCH(int, type);
        QFETCH(int, mode);
        QFETCH(qint64, expected);
        ztProfile p;
        QVERIFY(p.Parse(profileText("t", 1, items, "Type=" + QByteArray::number(type) + "\n").toStdString()));
        QCOMPARE(qint64(p.CalcAVOutputFileSize(10000000, 1000000, 128000, mode)), expected);
        QCOMPARE(qint64(p.CalcAVOutputFileSize(0, 1000000, 128000, mode)), qint64(0));
    }

    // The shipped catalogue: every file loads under its id, and ids and
    // display names are unique.
    void shippedCatalogueLoads()
    {
        const QString folder = TestEnv::appDir() + "/Profiles";
        ztManager* m = ztManager::GetInstance();
        // No filter is left over at this point, because each SetIDFilter above was followed by a
        // Load that used it up.
        QVERIFY(m->Load(w(folder).c_str()));
        QVERIFY(m->GetCount() >= 40);
        QSet<QString> ids, names;
        for (const ztProfileInfo& info : m->m_ProfileList) {
            ztProfile p;
            p.SetID(info.GetID().c_str());
            QVERIFY2(p.Load(w(folder).c_str()), qPrintable(q(info.GetID())));
            QVERIFY(!p.GetSName().empty());
            QVERIFY(!p.GetExtName().empty());
            QVERIFY(!p.GetTrxString(true).empty());
            ids.insert(q(info.GetID()));
            names.insert(q(info.GetName()));
        }
        // A set drops duplicates, so its size equals the count only if no id occurs twice. The
        // same holds for the names.
        QCOMPARE(ids.size(), int(m->GetCount()));
        QCOMPARE(names.size(), int(m->GetCount()));
        QVERIFY(ids.contains("ipod"));
        // Compares the list with the folder itself: a .prf file that the manager turned away, for
        // example because its id differs from its file name, makes the two numbers differ.
        QCOMPARE(QDir(folder).entryList({"*.prf"}).size(), int(m->GetCount()));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestZtProfile)
#include "tst_ztprofile.moc"
