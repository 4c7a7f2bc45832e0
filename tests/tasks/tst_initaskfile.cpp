// The task files' own reader and writer against Qt's QSettings: the bytes
// written must be those QSettings writes, and what is read must be what
// QSettings reads; text it does not know it must refuse, never misread.
#include "IniTaskFile.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Every value goes through two routes: QSettings writes a file of its own while IniTaskFile
// serializes the same groups, and the two byte texts must match before either reader is tried. The
// accepted bytes are then read back by both, so checkAgainstQSettings is the shared core that the
// value table, the ordering test and the random texts feed. The remaining tests cover the refusals
// of parse and serialize. The temporary directory and file counter are shared by all tests, giving
// each file a fresh name.
class TestIniTaskFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_files = 0;

    // The counter goes up before use, so the first file is f1.ini. A name must not come twice:
    // QSettings would merge new keys into what an earlier test left there.
    QString newPath() { return m_dir.filePath(QStringLiteral("f%1.ini").arg(++m_files)); }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QString writeRaw(const QByteArray& text)
    {
        const QString path = newPath();
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        // The QFile closes as it goes out of scope, so the bytes are on disk when the caller opens
        // the path.
        return path;
    }

    // What QSettings writes for these groups.
    QByteArray qsettingsBytes(const IniTaskFile::Groups& groups)
    {
        const QString path = newPath();
        {
            // The inner block matters: QSettings writes its pending changes at the latest in its
            // destructor, so the file may only be read after the block ends.
            QSettings settings(path, QSettings::IniFormat);
            for (auto g = groups.begin(); g != groups.end(); ++g) {
                settings.beginGroup(g.key());
                for (const IniTaskFile::Group::Entry& entry : g.value().entries())
                    settings.setValue(entry.first, entry.second);
                // Without this the next beginGroup would nest, giving download_0/download_1.
                settings.endGroup();
            }
        }
        return read(path);
    }

    // Writes with both, compares, then reads back with both and compares.
    void checkAgainstQSettings(const IniTaskFile::Groups& groups)
    {
        const QByteArray expected = qsettingsBytes(groups);
        QByteArray ours;
        // A failed check leaves only this helper, not the test that called it, so callers make it
        // their last step.
        QVERIFY(IniTaskFile::serialize(groups, &ours));
        QCOMPARE(ours, expected);
        IniTaskFile::Groups back;
        QVERIFY2(IniTaskFile::parse(ours, &back), ours.constData());
        const QSettings settings(writeRaw(ours), QSettings::IniFormat);
        for (auto g = groups.begin(); g != groups.end(); ++g) {
            for (const IniTaskFile::Group::Entry& entry : g.value().entries()) {
                const QString key = g.key() + QLatin1Char('/') + entry.first;
                // Compared with what QSettings reads, not with the original entry, because numbers
                // and booleans come back from an ini file as text.
                QCOMPARE(back.value(g.key()).value(entry.first), settings.value(key));
            }
        }
    }

private slots:
    // When this fails, Qt Test runs none of the tests.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void sameAsQSettings_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("plain") << QVariant(QStringLiteral("Clip"));
        QTest::newRow("empty") << QVariant(QString());
        QTest::newRow("address with =") << QVariant(QStringLiteral("http://www.youtube.com/watch?v=x&t=1"));
        QTest::newRow("comma") << QVariant(QStringLiteral("Third, with a comma"));
        QTest::newRow("semicolon and hash") << QVariant(QStringLiteral("[x] #1 ;y"));
        QTest::newRow("quotes and backslashes") << QVariant(QStringLiteral("a \"b\" c:\\d\\"));
        QTest::newRow("blank at the ends") << QVariant(QStringLiteral(" both "));
        // A leading @ marks special forms such as @Variant(, so QSettings doubles it: @home is
        // stored as @@home, and @@x below as @@@x. Inside a text, as in a@b, it stays single.
        QTest::newRow("at sign") << QVariant(QStringLiteral("@home"));
        QTest::newRow("two at signs") << QVariant(QStringLiteral("@@x"));
        QTest::newRow("at sign inside") << QVariant(QStringLiteral("a@b"));
        QTest::newRow("Latin-1") << QVariant(QString::fromUtf8("Clip, one \u00fc"));
        // A hex escape has no fixed length. After \xfc a plain a would be read as one more digit,
        // so hex digits that follow an escape must be escaped too.
        QTest::newRow("escape before hex digits") << QVariant(QString::fromUtf8("\u00fcabc12 \u00e9F"));
        QTest::newRow("CJK") << QVariant(QString::fromUtf8("ビデオ ü"));
        QTest::newRow("outside the BMP") << QVariant(QString::fromUtf8("\U0001F600 smile"));
        QTest::newRow("controls") << QVariant(QString::fromUtf8("a\tb\nc\rd\ae\bf\fg\vh\x01i\x7f"));
        QTest::newRow("int") << QVariant(-998);
        // Too large for 32 bits, so the variant has to hold a 64-bit type.
        QTest::newRow("64-bit") << QVariant(qlonglong(5000000000));
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
    }
    void sameAsQSettings()
    {
        QFETCH(QVariant, value);
        checkAgainstQSettings({{QStringLiteral("download_0"), {{QStringLiteral("title"), value}}}});
    }

    // Groups and keys come in QSettings' order, not in the order given.
    void orderOfGroupsAndKeys()
    {
        IniTaskFile::Groups groups;
        // These numbers tell the orders apart: by value 2 comes before 10, as text download_10
        // comes before download_2.
        for (int i : {10, 2, 1, 0, 11, 100})
            groups[QStringLiteral("download_%1").arg(i)] = {{QStringLiteral("url"), QStringLiteral("u%1").arg(i)},
                                                            {QStringLiteral("id"), QString::number(i)},
                                                            {QStringLiteral("fileSize"), qlonglong(i)}};
        groups[QStringLiteral("download")] = {{QStringLiteral("count"), 6}};
        groups[QStringLiteral("convert")] = {{QStringLiteral("count"), 0}};
        checkAgainstQSettings(groups);
    }

    void randomText()
    {
        // Has hex digits beside characters that need escapes, so the two often meet. Each
        // character is a single UTF-16 unit; one outside the BMP could be picked in halves.
        const QString alphabet = QString::fromUtf8("aZ09 ,;=\"\\@#[]%/\t\n\r\u00fc\u00e9\u4e2d\u20ac\u007f\u0001fF");
        // The fixed seed gives the same texts in every run, so a failure can be repeated.
        QRandomGenerator random(20240601);
        IniTaskFile::Groups groups;
        for (int g = 0; g < 20; ++g) {
            IniTaskFile::Group& group = groups[QStringLiteral("download_%1").arg(g)];
            for (int k = 0; k < 15; ++k) {
                QString text;
                // Gives 0 to 11, so empty texts occur as well.
                const int length = random.bounded(12);
                for (int i = 0; i < length; ++i)
                    text += alphabet.at(random.bounded(alphabet.size()));
                group.insert(QStringLiteral("k%1").arg(k), text);
            }
        }
        checkAgainstQSettings(groups);
    }

    // Forms of hand-edited or foreign files: refused, so that QSettings
    // reads them as it always did.
    void refusesWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("comment") << QByteArray("[a]\n; note\nk=v\n");
        QTest::newRow("list") << QByteArray("[a]\nk=x, y\n");
        QTest::newRow("CRLF") << QByteArray("[a]\r\nk=v\r\n");
        QTest::newRow("blank around =") << QByteArray("[a]\nk = v\n");
        QTest::newRow("key without group") << QByteArray("k=v\n[a]\nk=v\n");
        // QSettings uses this section name for keys that have no group.
        QTest::newRow("General") << QByteArray("[General]\nk=v\n");
        QTest::newRow("escaped group name") << QByteArray("[a%20b]\nk=v\n");
        QTest::newRow("octal") << QByteArray("[a]\nk=\\012\n");
        // The escape takes in all five digits, so this is not \x0041 followed by a 1.
        QTest::newRow("long hex") << QByteArray("[a]\nk=\\x00411\n");
        QTest::newRow("unknown escape") << QByteArray("[a]\nk=\\q\n");
        QTest::newRow("variant") << QByteArray("[a]\nk=@Variant(\\0\\0\\0\\x7f)\n");
        QTest::newRow("text after quotes") << QByteArray("[a]\nk=\"x\"y\n");
        QTest::newRow("UTF-8 bytes") << QByteArray("[a]\nk=\xc3\xbc\n");
        QTest::newRow("same key twice") << QByteArray("[a]\nk=1\nk=2\n");
        QTest::newRow("same group twice") << QByteArray("[a]\nk=1\n[a]\nj=2\n");
        QTest::newRow("line without =") << QByteArray("[a]\nk\n");
    }
    void refusesWhatItDoesNotKnow()
    {
        QFETCH(QByteArray, text);
        IniTaskFile::Groups groups;
        QVERIFY(!IniTaskFile::parse(text, &groups));
    }

    void writesOnlyWhatItWritesAlike()
    {
        QByteArray text;
        QVERIFY(!IniTaskFile::serialize({{QStringLiteral("a"), {{QStringLiteral("k"), QStringList{"x", "y"}}}}}, &text));
        // QSettings writes text with NUL characters in a form of its own.
        QVERIFY(!IniTaskFile::serialize({{QStringLiteral("a"), {{QStringLiteral("k"), QString::fromLatin1("a\0" "1", 3)}}}},
                                        &text));
        // A blank in a group name needs the %20 form, which parse refuses too.
        QVERIFY(!IniTaskFile::serialize({{QStringLiteral("a b"), {{QStringLiteral("k"), 1}}}}, &text));
        // No groups is a success with empty text, even though the same variable went through the
        // refused calls before.
        QVERIFY(IniTaskFile::serialize({}, &text));
        QCOMPARE(text, QByteArray());
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestIniTaskFile)
#include "tst_initaskfile.moc"
