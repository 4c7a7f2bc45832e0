// The Properties dialog read from real media files, its delayed opening of
// the folder or source address, the alert for an unreadable file, and the
// Rename dialog's result and retranslation.
#include "OxMessageBox.h"
#include "OxPref.h"
#include "SharedHelpers.h"
#include "TestEnv.h"
#include "XMediaInfo.h"
#include "XRenameDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

namespace {

// Receives what QDesktopServices would hand to the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival and emptied by init(), so a test sees only its own openings.
    QList<QUrl> urls;
public slots:
    // setUrlHandler finds this slot by its name as text, so renaming it would not fail at compile
    // time.
    void open(const QUrl& url) { urls << url; }
};

// A German word for the Rename dialog's texts, installed like a real
// translation so every widget gets a language change.
class RenameTranslator : public QTranslator
{
public:
    // A translator with no file loaded counts as empty, and installTranslator would then return
    // false and send no language change.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        // The context is the class whose text is asked for. A null string means "no translation
        // here", so Qt goes on to other translators and at last to the source text.
        if (qstrcmp(context, "XRenameDialog") != 0)
            return QString();
        if (qstrcmp(source, "Rename") == 0)
            return QStringLiteral("Umbenennen");
        if (qstrcmp(source, "New Name:") == 0)
            return QStringLiteral("Neuer Name:");
        return QString();
    }
};

// The -y flag overwrites without asking; a question would leave the process waiting for input. A
// missing program, a crash, a non-zero exit code and a run of over 60 seconds all come back as
// false.
bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A missing widget gives a text that names it, so the comparison fails with a useful message
// instead of crashing on a null pointer.
QString field(const QWidget* dialog, const char* name)
{
    const QLineEdit* edit = dialog->findChild<QLineEdit*>(QLatin1String(name));
    return edit ? edit->text() : QStringLiteral("<no field %1>").arg(QLatin1String(name));
}

} // namespace

// Media files are made once in initTestCase() and afterwards only read, so the tests can share
// them in whatever order they run. What does change, the recorded addresses and the message boxes,
// is reset by init() before every test and data row.
class TstDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void propertiesShowTheFile_data();
    void propertiesShowTheFile();
    void unreadableFileAlertsInsteadOfShowing_data();
    void unreadableFileAlertsInsteadOfShowing();
    void execShowsTitleAndAlignsLabels();
    void openButtonsOpenAfterADelay_data();
    void openButtonsOpenAfterADelay();
    void quickSecondPressOpensOnlyTheLast();

    void renameResult_data();
    void renameResult();
    void renameRetranslates();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // A member, so that it outlives the single tests: the desktop handlers keep pointing at it for
    // the whole run.
    UrlRecorder m_recorder;
};

void TstDialogs::initTestCase()
{
    TestEnv::resetFramework();
    QVERIFY(m_dir.isValid());
    // The numbers here are the ones the rows of propertiesShowTheFile_data() expect: 320x240, 25
    // frames a second and 2 seconds.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-shortest",
                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                    path("clip.mp4")}));
    QVERIFY(QFile::copy(path("clip.mp4"), path("a.b.mp4")));
    // 8000 samples of 16 bits a second: exactly 128000 bits per second.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=59.9",
                    "-c:a", "pcm_s16le", "-ac", "1", path("tone.wav")}));
    QFile junk(path("junk.mp4"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 4096 equal bytes: the file exists and is not empty, but holds no media.
    junk.write(QByteArray(4096, '\x5a'));
    junk.close();
    QFile empty(path("empty.mp4"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();

    // The buttons lead to local paths and web addresses. With both schemes caught here, a test run
    // opens no file manager or browser.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_recorder, "open");
}

void TstDialogs::init()
{
    OxMessageBox::clearShown();
    // The handler answers in place of a person, so a message box cannot hold up the run; what was
    // asked can still be read from OxMessageBox::shown().
    OxMessageBox::setHandler([](const OxMessageRecord&) { return QMessageBox::Ok; });
    m_recorder.urls.clear();
}

void TstDialogs::cleanup()
{
    OxMessageBox::setHandler(nullptr);
}

void TstDialogs::propertiesShowTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("hasEncoder");
    QTest::addColumn<QString>("bitrate"); // "" for any kbps value

    QTest::newRow("video") << "clip.mp4" << "clip" << "00:00:02" << "320x240" << "25.00 FPS" << "mp4" << true << "";
    // Only the last suffix is taken off, so the first dot stays in the name.
    QTest::newRow("name with a dot") << "a.b.mp4" << "a.b" << "00:00:02" << "320x240" << "25.00 FPS" << "mp4" << true << "";
    // The time is cut to whole seconds and not rounded: 59.9 gives 59. Without a video stream the
    // resolution and encoder stay empty, while the frame rate still shows as zero.
    QTest::newRow("audio only, 59.9 s") << "tone.wav" << "tone" << "00:00:59" << "" << "0.00 FPS" << "wav" << false << "128kbps";
}

void TstDialogs::propertiesShowTheFile()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, time);
    QFETCH(QString, resolution);
    QFETCH(QString, frameRate);
    QFETCH(QString, format);
    QFETCH(bool, hasEncoder);
    QFETCH(QString, bitrate);

    XMediaInfo dialog;
    const QString source = QStringLiteral("http://127.0.0.1:9/watch?v=1");
    QVERIFY(dialog.fillInfo(path(file), source));

    QCOMPARE(field(&dialog, "leFileName"), name);
    QCOMPARE(field(&dialog, "lePath"), QDir::toNativeSeparators(QFileInfo(path(file)).absolutePath()));
    // The expected text comes from the shared helper, as the size of an encoded file can differ
    // from one ffmpeg build to another.
    QCOMPARE(field(&dialog, "leSize"), formatFileSize(quint64(QFileInfo(path(file)).size())));
    QCOMPARE(field(&dialog, "leTime"), time);
    QCOMPARE(field(&dialog, "leSource"), source);
    QCOMPARE(field(&dialog, "leResolution"), resolution);
    QCOMPARE(field(&dialog, "leFrameRate"), frameRate);
    QCOMPARE(field(&dialog, "leFormate"), format);
    // Only the presence of an encoder is checked, since its text depends on the ffmpeg that made
    // the clip.
    QCOMPARE(!field(&dialog, "leEncode").isEmpty(), hasEncoder);
    // The clip's bitrate depends on the encoder too, so a whole number above zero followed by
    // "kbps" will do; the uncompressed tone has an exact value.
    if (bitrate.isEmpty())
        QVERIFY2(QRegExp(QStringLiteral("[1-9][0-9]*kbps")).exactMatch(field(&dialog, "leBitrate")),
                 qPrintable(field(&dialog, "leBitrate")));
    else
        QCOMPARE(field(&dialog, "leBitrate"), bitrate);

    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        QVERIFY2(edit->isReadOnly(), qPrintable(edit->objectName()));
    QCOMPARE(dialog.findChild<QDialogButtonBox*>("acceptButtonBox")->button(QDialogButtonBox::Ok)->text(),
             QStringLiteral("OK"));

    // A second file read into the same dialog leaves nothing of the first.
    if (hasEncoder) {
        // The clip filled in a resolution, an encoder and a source. The tone has neither of the
        // first two and the source is now empty, so an old value left in place would show up here.
        QVERIFY(dialog.fillInfo(path("tone.wav"), QString()));
        QCOMPARE(field(&dialog, "leResolution"), QString());
        QCOMPARE(field(&dialog, "leEncode"), QString());
        QCOMPARE(field(&dialog, "leSource"), QString());
    }
}

void TstDialogs::unreadableFileAlertsInsteadOfShowing_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("not media") << "junk.mp4";
    QTest::newRow("empty") << "empty.mp4";
    // This name is not created in initTestCase(), so the file does not exist.
    QTest::newRow("missing") << "gone.mp4";
}

void TstDialogs::unreadableFileAlertsInsteadOfShowing()
{
    QFETCH(QString, file);
    XMediaInfo dialog;
    // fillInfo only reports failure. The single box counted at the end therefore belongs to exec()
    // below.
    QVERIFY(!dialog.fillInfo(path(file), QString()));

    bool shown = false;
    // Runs as soon as an event loop does. Should exec() open the dialog after all, this notes it
    // and closes it, so the test fails instead of hanging.
    QTimer::singleShot(0, [&] {
        shown = dialog.isVisible();
        dialog.reject();
    });
    QCOMPARE(dialog.exec(path(file), QStringLiteral("http://127.0.0.1:9/")), 0);
    // exec() is expected to return without running an event loop, so the timer gets its turn here,
    // before its result is read.
    QTest::qWait(10);
    QVERIFY(!shown);
    QVERIFY(!dialog.isVisible());

    const QList<OxMessageRecord> boxes = OxMessageBox::shown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().kind, OxMessageRecord::Alert);
    // The trailing spaces are part of the text and must match.
    QCOMPARE(boxes.first().text, QStringLiteral("Failed to obtain file information.      "));
    QCOMPARE(boxes.first().title, OxPref::instance()->product_name());
}

void TstDialogs::execShowsTitleAndAlignsLabels()
{
    XMediaInfo dialog;
    bool modal = false;
    // The two start values differ, so the comparison below fails if the timer never ran.
    int basicLabel = -1;
    int detailedLabel = -2;
    // exec() blocks until the dialog closes, so the checks are queued beforehand and run inside
    // its event loop. The widths are read there because the layout is done only once the dialog is
    // shown.
    QTimer::singleShot(0, [&] {
        modal = QApplication::activeModalWidget() == &dialog;
        basicLabel = dialog.findChild<QLabel*>("label")->width();
        detailedLabel = dialog.findChild<QLabel*>("label_6")->width();
        dialog.findChild<QDialogButtonBox*>("acceptButtonBox")->button(QDialogButtonBox::Ok)->click();
    });
    // This exec() returns 0 even when the dialog is accepted; the button's outcome has to be read
    // from result().
    QCOMPARE(dialog.exec(path("clip.mp4"), QString()), 0);
    QVERIFY(modal);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Properties - clip.mp4"));
    QCOMPARE(basicLabel, detailedLabel);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(OxMessageBox::shown().isEmpty());
}

void TstDialogs::openButtonsOpenAfterADelay_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QUrl>("expected");

    const QString file = m_dir.filePath(QStringLiteral("clip.mp4"));
    QTest::newRow("folder") << "btnOpenForder" << QString() << QUrl::fromLocalFile(m_dir.path());
    // A source can also be a plain local path, which must be turned into a file address before it
    // is opened.
    QTest::newRow("local source file") << "btnOpenSource" << file << QUrl::fromLocalFile(file);
    QTest::newRow("web source") << "btnOpenSource" << "http://127.0.0.1:9/watch?v=2"
                                << QUrl(QStringLiteral("http://127.0.0.1:9/watch?v=2"));
}

void TstDialogs::openButtonsOpenAfterADelay()
{
    QFETCH(QString, button);
    QFETCH(QString, source);
    QFETCH(QUrl, expected);

    XMediaInfo dialog;
    QVERIFY(dialog.fillInfo(path("clip.mp4"), source));
    dialog.findChild<QPushButton*>(button)->click();
    QVERIFY(m_recorder.urls.isEmpty()); // not at once: the timer opens it
    // Polls while the event loop runs, so the test does not depend on the exact delay.
    QTRY_COMPARE(m_recorder.urls.size(), 1);
    QCOMPARE(m_recorder.urls.first(), expected);
    // Leaves time for a repeating timer to fire again and be noticed.
    QTest::qWait(600);
    QCOMPARE(m_recorder.urls.size(), 1); // the timer ran once
}

// The second press replaces the opening that the first one left pending. The source address must
// never arrive, not even late, hence the wait before the list is compared.
void TstDialogs::quickSecondPressOpensOnlyTheLast()
{
    XMediaInfo dialog;
    QVERIFY(dialog.fillInfo(path("clip.mp4"), QStringLiteral("http://127.0.0.1:9/page")));
    dialog.findChild<QPushButton*>("btnOpenSource")->click();
    dialog.findChild<QPushButton*>("btnOpenForder")->click();
    QTRY_COMPARE(m_recorder.urls.size(), 1);
    QTest::qWait(600);
    QCOMPARE(m_recorder.urls, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
}

void TstDialogs::renameResult_data()
{
    QTest::addColumn<QString>("typed");
    // A negative value stands for the Cancel button, and a positive one is the key pressed in the
    // edit field.
    QTest::addColumn<int>("key"); // 0: the OK button
    QTest::addColumn<int>("result");

    // The spaces around the name come back untouched; the dialog does not trim what was typed.
    QTest::newRow("ok") << "  My clip " << 0 << int(QDialog::Accepted);
    // An empty name is accepted too, so code that uses newName() must be ready for one.
    QTest::newRow("ok empty") << "" << 0 << int(QDialog::Accepted);
    QTest::newRow("enter") << "next" << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("escape") << "dropped" << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("cancel") << "dropped" << -1 << int(QDialog::Rejected);
}

void TstDialogs::renameResult()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, result);

    XRenameDialog dialog;
    QCOMPARE(dialog.size(), QSize(388, 128));
    // Equal limits mean that the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Rename"));
    // Queued before exec(), which blocks: the typing and the closing press happen inside the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QLineEdit* edit = dialog.findChild<QLineEdit*>("nameLineEdit");
        QVERIFY(edit->text().isEmpty());
        QTest::keyClicks(edit, typed);
        auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
        if (key == 0)
            box->button(QDialogButtonBox::Ok)->click();
        else if (key < 0)
            box->button(QDialogButtonBox::Cancel)->click();
        else
            QTest::keyClick(edit, Qt::Key(key));
    });
    QCOMPARE(dialog.exec(), result);
    // After a rejection the name is not compared, as only an accepted one has a meaning.
    if (result == QDialog::Accepted)
        QCOMPARE(dialog.newName(), typed);
}

void TstDialogs::renameRetranslates()
{
    XRenameDialog dialog;
    dialog.show();
    RenameTranslator german;
    QVERIFY(QCoreApplication::installTranslator(&german));
    // The application passes the language change on to its windows as posted events, so the texts
    // change only once those are processed.
    QCoreApplication::processEvents();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Umbenennen"));
    QCOMPARE(dialog.findChild<QLabel*>("tipLabel")->text(), QStringLiteral("Neuer Name:"));
    // Removing the translator sends a second language change, which must bring the source texts
    // back.
    QCoreApplication::removeTranslator(&german);
    QCoreApplication::processEvents();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Rename"));
}

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
