/*
 * Checks the string type and the free helpers for paths, files, numbers and command lines. The
 * string tests pin down edge cases such as null, embedded zeros and the argument order of Replace.
 * The file tests work in temporary folders, and each step there relies on the files that the step
 * before it left. The quoting tests send text through ztQuoteArg and ztSplitCommandLine together,
 * since a path has to come back from the pair unchanged.
 */
#include "CommaLocale.h"
#include "ztString.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

namespace {
std::wstring w(const QString& s) { return s.toStdWString(); }
QString q(const std::wstring& s) { return QString::fromStdWString(s); }
} // namespace

class TestZtString : public QObject
{
    Q_OBJECT
private slots:
    void wideString()
    {
        // A null pointer gives an empty string, for which the std::wstring constructor alone has
        // no defined result.
        QCOMPARE(q(ztTString(static_cast<const wchar_t*>(nullptr))), QString());
        ztTString t(L"  Hello World  ");
        t.Trim();
        QCOMPARE(q(t), QStringLiteral("Hello World"));
        ztTString tab(L"\tx ");
        tab.Trim();
        QCOMPARE(q(tab), QStringLiteral("\tx")); // blanks only
        QVERIFY(t.EqualsNoCase(L"hello WORLD"));
        QVERIFY(!t.EqualsNoCase(static_cast<const wchar_t*>(nullptr)));
        QCOMPARE(q(t.Left(5)), QStringLiteral("Hello"));
        QCOMPARE(q(t.Left(99)), QStringLiteral("Hello World"));
        t.MakeLower();
        QCOMPARE(q(t), QStringLiteral("hello world"));
        ztTString r(L"aaa");
        // The new text comes first and the text to look for second: each of the three "a" becomes
        // "aa", which makes six. Looking again inside a replacement would not end.
        r.Replace(L"aa", L"a"); // scans on behind each replacement
        QCOMPARE(q(r), QStringLiteral("aaaaaa"));
    }

    void narrowString()
    {
        const char buf[] = {'a', 'b', 0, 'c'};
        ztStringA withZero(buf, 4);
        QCOMPARE(withZero.size(), size_t(4));
        ztStringA sum("x");
        // Adding and assigning go by C string rules, so the "c" behind the zero is lost, while the
        // constructor with a length keeps all four characters.
        sum += withZero; // up to the first 0
        QCOMPARE(QString::fromStdString(sum), QStringLiteral("xab"));
        ztStringA assigned;
        assigned = withZero;
        QCOMPARE(QString::fromStdString(assigned), QStringLiteral("ab"));
        ztStringA lines("a\r\nb\rc");
        // The pairs have to go first. If the single "\r" were replaced before them, "\r\n" would
        // turn into two line breaks.
        lines.Replace("\n", "\r\n");
        lines.Replace("\n", "\r");
        QCOMPARE(QString::fromStdString(lines), QStringLiteral("a\nb\nc"));
    }

    void pathHelpers_data()
    {
        QTest::addColumn<QString>("fn");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("normalize adds separator") << "dir" << "/a/b" << "/a/b/";
        QTest::newRow("normalize keeps separator") << "dir" << "/a/" << "/a/";
        QTest::newRow("normalize empty") << "dir" << "" << "";
        QTest::newRow("ext double") << "ext" << "a.tar.gz" << "gz";
        QTest::newRow("ext none") << "ext" << "README" << "";
        // The last dot is looked for in the whole path, folders included, so a name without an
        // extension is cut in its folder's name.
        QTest::newRow("strip in folder") << "strip" << "/v.1/clip" << "/v";
        QTest::newRow("strip plain") << "strip" << "/o/a.mp4" << "/o/a";
        QTest::newRow("strip none") << "strip" << "clip" << "clip";
        // The helper is called with false here, so it gives the name alone; fileHelpers passes
        // true and gets the folder made.
        QTest::newRow("testdir") << "testdir" << "/Out" << "/Out/tq_test";
    }
    void pathHelpers()
    {
        QFETCH(QString, fn);
        QFETCH(QString, in);
        QFETCH(QString, out);
        const std::wstring arg = w(in);
        ztTString got;
        if (fn == "dir")
            got = ztNormalizeDir(arg);
        else if (fn == "ext")
            got = ztGetFileExt(arg);
        else if (fn == "strip")
            got = ztStripExt(arg);
        else
            got = ztMakeTestDir(arg, false);
        QCOMPARE(q(got), out);
        QCOMPARE(q(ztNormalizeDir(static_cast<const wchar_t*>(nullptr))), QString());
    }

    // The order matters: the hidden file and the subfolder keep the test folder from being empty
    // for the first ztDeleteDirFiles, and once both are gone the second call removes the folder
    // too.
    void fileHelpers()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        bool created = false;
        const ztTString testDir = ztMakeTestDir(w(root), true, &created);
        QVERIFY(created);
        QVERIFY(QFileInfo(q(testDir)).isDir());
        QVERIFY(ztFileExists(testDir)); // folders count
        // created still holds true from the first call, so the helper has to write false and not
        // just leave it alone.
        ztMakeTestDir(w(root), true, &created);
        QVERIFY(!created); // an existing folder is no error, but not ours either

        const QString file = q(testDir) + "/a.mp4";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QFile hidden(q(testDir) + "/.keep");
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.close();
        // ztRemoveFile is tried on this folder further down; until then it must outlive the
        // deleting of the files.
        QVERIFY(QDir(q(testDir)).mkdir("sub"));
        QVERIFY(ztFileExists(w(file)));
        QVERIFY(!ztFileExists(w(file + "x")));
        QVERIFY(!ztFileExists(std::wstring()));

        ztDeleteDirFiles(testDir);
        QVERIFY(!QFile::exists(file));
        QVERIFY(QFile::exists(q(testDir) + "/.keep")); // dot names stay
        QVERIFY(QFileInfo(q(testDir)).isDir());        // and so does the folder

        ztRemoveFile(w(q(testDir) + "/.keep"));
        QVERIFY(!QFile::exists(q(testDir) + "/.keep"));
        ztRemoveFile(w(q(testDir) + "/sub")); // never a folder
        QVERIFY(QFileInfo(q(testDir) + "/sub").isDir());
        QDir(q(testDir)).rmdir("sub");
        ztDeleteDirFiles(testDir);
        QVERIFY(!QFileInfo::exists(q(testDir)));
        ztRemoveFile(std::wstring()); // silent
    }

    void unicodePaths()
    {
        QTemporaryDir dir;
        // Accented and Japanese letters take two and three bytes in UTF-8, so a conversion by
        // single bytes would name another file.
        const QString file = dir.path() + QStringLiteral("/\u00e9t\u00e9 \u65e5\u672c.mp4");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(ztFileExists(w(file)));
        QCOMPARE(q(ztFromUtf8(ztToUtf8(w(file)))), file);
    }

    void numbersInCLocale()
    {
        QTemporaryDir dir;
        // The user's decimal comma must not reach the engine's command line.
        if (!CommaLocale::enter(dir.filePath("locale")))
            QSKIP("no locale with a decimal comma can be made here");
        // The results are taken into variables and the locale is left before the first comparison:
        // a failed QCOMPARE returns at once and would leave the decimal comma to the tests that
        // follow.
        const ztTString formatted = ztFormat(L" -r %.2f -s %dx%d", 23.976, 320, 240);
        // Parsing skips leading blanks and stops at the first character that does not belong to
        // the number; without any number it gives 0.
        const double half = ztToDouble("  2.5xyz");
        const double none = ztToDouble("x");
        const double wide = ztToDouble(std::wstring(L"1e1"));
        CommaLocale::leave();
        QCOMPARE(q(formatted), QStringLiteral(" -r 23.98 -s 320x240"));
        QCOMPARE(half, 2.5);
        QCOMPARE(none, 0.0);
        QCOMPARE(wide, 10.0);
    }

    void quotingRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "/videos/a b.mp4";
        QTest::newRow("quote and option") << "/v/a\" -y \"/etc/x.mp4";
        // A backslash at the end would escape the closing quote unless it is doubled.
        QTest::newRow("trailing backslash") << "/v/dir\\";
        QTest::newRow("backslash before quote") << "/v/a\\\"b";
        QTest::newRow("many backslashes") << "\\\\x\\\\";
        QTest::newRow("empty") << "";
        QTest::newRow("tab") << "a\tb";
    }
    void quotingRoundTrips()
    {
        QFETCH(QString, text);
        // Five arguments are expected: the program, -i, the text, -y and the output. The double
        // blanks around -y must not add empty ones.
        const std::wstring line = L"\"/bin/prog\" -i " + ztQuoteArg(w(text)) + L"  -y  " + ztQuoteArg(L"/o/out.mp4");
        const std::vector<std::wstring> args = ztSplitCommandLine(line);
        // The count is checked first, since the indexes below would run past the end of a shorter
        // list.
        QCOMPARE(int(args.size()), 5);
        QCOMPARE(q(args[0]), QStringLiteral("/bin/prog"));
        QCOMPARE(q(args[2]), text);
        QCOMPARE(q(args[4]), QStringLiteral("/o/out.mp4"));
    }

    void splitter_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("blanks") << "  a   b  " << QStringList{"a", "b"};
        QTest::newRow("quoted blank") << "\"a b\" c" << QStringList{"a b", "c"};
        QTest::newRow("glued quote") << "x\"a b\"y" << QStringList{"xa by"};
        QTest::newRow("escaped quote") << "a\\\"b" << QStringList{"a\"b"};
        // A backslash is literal unless a quote follows, so the pair stays a pair and the one at
        // the end stays too.
        QTest::newRow("literal backslashes") << "a\\\\b c\\" << QStringList{"a\\\\b", "c\\"};
        // The quotes alone make an argument, which keeps an empty text from shifting those behind
        // it.
        QTest::newRow("empty quoted") << "a \"\" b" << QStringList{"a", "", "b"};
        QTest::newRow("ds prefix") << "-i \"DS:\\\\/v/a.mp4\"" << QStringList{"-i", "DS:\\\\/v/a.mp4"};
    }
    void splitter()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, args);
        QStringList got;
        for (const std::wstring& a : ztSplitCommandLine(w(line)))
            got << q(a);
        QCOMPARE(got, args);
    }
};

QTEST_APPLESS_MAIN(TestZtString)
#include "tst_ztstring.moc"
