/*
 * Checks the desktop entry that starts a program at login: where it is placed, what text it holds,
 * and how installing and removing behave when repeated. The first test works in the user's
 * configuration folder, taken from the environment, and removes its entry again; the template test
 * stays in a temporary folder. The quoting test looks at the generated text alone and writes no
 * file.
 */
#include "Autostart.h"
#include "TestFiles.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestAutostart : public QObject
{
    Q_OBJECT
private slots:
    void userEntryComesAndGoes()
    {
        const QString folder = Autostart::userFolder();
        // Checked before the first install, so that a wrong folder stops the test before it writes
        // there.
        QVERIFY2(folder.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")), qPrintable(folder));
        const QString path = Autostart::entryPath(folder, QStringLiteral("Clipfetch"));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Clipfetch.desktop"));
        QVERIFY(!Autostart::isInstalled(path));
        QVERIFY(Autostart::install(path, QString(), QStringLiteral("Clipfetch"), QStringLiteral("/opt/clip fetch/clipfetch")));
        QVERIFY(Autostart::isInstalled(path));
        const QByteArray text = TestFiles::read(path);
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        // The space in the path would split the command into two arguments without the quotes.
        QVERIFY2(text.contains("\nExec=\"/opt/clip fetch/clipfetch\"\n"), text.constData());
        QVERIFY(Autostart::remove(path));
        QVERIFY(!Autostart::isInstalled(path));
        // Removing an entry that is already gone counts as success.
        QVERIFY(Autostart::remove(path));
    }

    void execIsQuotedAndOneLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        // Without the C++ escapes, the program /a/$HOME"x becomes "/a/\$HOME\"x": a backslash goes
        // before both the dollar and the quote.
        QTest::newRow("dollar and quote") << QStringLiteral("/a/$HOME\"x") << QStringLiteral("Exec=\"/a/\\$HOME\\\"x\"");
        // A percent sign begins a field code in an Exec line, so a literal one is doubled.
        QTest::newRow("percent") << QStringLiteral("/a/100%") << QStringLiteral("Exec=\"/a/100%%\"");
        // The line break turns into a space; kept as it is, it would begin a second Exec line with
        // another command.
        QTest::newRow("line break") << QStringLiteral("/a\nExec=/bin/evil") << QStringLiteral("Exec=\"/a Exec=/bin/evil\"");
    }
    void execIsQuotedAndOneLine()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        // The name carries a line break as well, so both values that go into the entry are tried
        // for adding lines of their own.
        const QStringList lines = QString::fromUtf8(Autostart::entryText(QStringLiteral("N\nHidden=true"), program)).split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(exec), qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Exec="))).size(), 1);
        QVERIFY(!lines.contains(QStringLiteral("Hidden=true")));
    }

    void templateIsCopiedAndExistingEntryKept()
    {
        QTemporaryDir dir;
        const QString templ = dir.filePath(QStringLiteral("clipfetch.desktop"));
        QVERIFY(TestFiles::write(templ, "[Desktop Entry]\nName=From template\n"));
        // The autostart folder does not exist yet in the temporary one, so install() has to create
        // it.
        const QString path = Autostart::entryPath(dir.filePath(QStringLiteral("autostart")), QStringLiteral("Clipfetch"));
        // With a template the text is copied as it stands, so name and program may be empty.
        QVERIFY(Autostart::install(path, templ, QString(), QString()));
        QCOMPARE(TestFiles::read(path), QByteArray("[Desktop Entry]\nName=From template\n"));
        // Switching on again leaves the entry as the user may have changed it.
        QVERIFY(Autostart::install(path, QString(), QStringLiteral("Other"), QStringLiteral("/x")));
        QCOMPARE(TestFiles::read(path), QByteArray("[Desktop Entry]\nName=From template\n"));
        // A missing template installs nothing.
        const QString other = Autostart::entryPath(dir.path(), QStringLiteral("Missing"));
        QVERIFY(!Autostart::install(other, dir.filePath(QStringLiteral("none.desktop")), QString(), QString()));
        QVERIFY(!QFileInfo::exists(other));
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
