// New tasks entering the list: the New Download dialog, the panel's two
// intake slots, the already-exists question, the free-space check and
// drops on the main window.
#include "UiTestTasks.h"

#include "OxMessageBox.h"
#include "OxPref.h"
#include "SharedHelpers.h"
#include "TaskIntake.h"
#include "XCreateTaskDialog.h"
#include "XDownConvertWidget.h"
#include "XOutSettingWidget.h"
#include "XPref_General.h"
#include "XPref_Task.h"
#include "XProfileModel.h"
#include "XTaskModel.h"
#include "XUrlCapture.h"

#include "EditionSwitch.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
// Tests look tasks up in the store by these addresses, so the two must differ, and both must be
// pages that are accepted for download, since tests expect tasks to come out of them.
const QString PageA = QStringLiteral("http://www.youtube.com/watch?v=aaaa");
const QString PageB = QStringLiteral("http://www.youtube.com/watch?v=bbbb");
}

// Each test sets preferences and the canned answer, feeds input through TaskIntake, the panel or
// the dialog, then checks the tasks in XTaskStore and the message boxes recorded by OxMessageBox.
// The store, preferences, clipboard and box log are shared by the whole process, so the tests
// depend on init() to put them into a known state. Slots ending in _data supply the rows for the
// slot of the same name.
class TstTaskIntake : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The handler installed by init() reads this at the moment a box is raised, so a test can
    // change the answer at any point before the call that asks.
    QMessageBox::StandardButton m_answer = QMessageBox::No;

    // Holds everything recorded since the last clearShown(), so a test that raises boxes during
    // its setup has to clear the log before it counts.
    QList<OxMessageRecord> boxes() const { return OxMessageBox::shown(); }

    // Writes a one-byte file, so only the name can make it count as a video. Returns an empty
    // string if the file cannot be opened. The local QFile closes on return, which puts the
    // content on disk before the caller uses the path.
    QString makeFile(const QString& name)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("x");
        return f.fileName();
    }

    // Collects the tasks of one type in store order; the tests here use 0 for downloads and 1 for
    // conversions. The pointers still belong to the store, so they are for immediate checks only.
    static QList<XTask*> tasksOf(int type)
    {
        QList<XTask*> tasks;
        for (int row = 0; row < XTaskStore::instance()->count(); ++row) {
            XTask* t = XTaskStore::instance()->taskAt(row);
            if (t->taskType() == type)
                tasks << t;
        }
        return tasks;
    }

private slots:
    // QtTest calls this before every test function and again before each data row, so no row sees
    // the tasks, boxes or answer of the one before. Files in m_dir do stay, because the directory
    // lives as long as the test object.
    void init()
    {
        UiTest::resetTasks();
        OxMessageBox::clearShown();
        m_answer = QMessageBox::No;
        // Capturing this rather than the present value of m_answer lets later assignments take
        // effect. Installing the handler here also replaces any special one a previous test left
        // behind.
        OxMessageBox::setHandler([this](const OxMessageRecord&) { return m_answer; });
        XPref_Task::instance()->setSavePath(m_dir.filePath("out"));
        XPref_Task::instance()->setProfileId(QStringLiteral("mp4-default"));
        XPref_Task::instance()->setStartedFlag(0);
        // A limit of 1 keeps the free-space question out of tests that are not about it; those
        // that want the question raise the limit themselves.
        XPref_Task::instance()->setDiskLimitWriteSize(1);
        XPref_General::instance()->setAutoTask(false);
        XPref_General::instance()->setShowTipWindow(false);
        QApplication::clipboard()->clear();
    }

    void localPaths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::newRow("file url") << "file:///home/user/My Video.mp4" << "/home/user/My Video.mp4";
        // The escape must be decoded on the way to a path: %20 becomes a space, so a%20b.flv is
        // expected as "a b.flv".
        QTest::newRow("encoded file url") << "file:///tmp/a%20b.flv" << "/tmp/a b.flv";
        QTest::newRow("plain path") << "/tmp/c.mp4" << "/tmp/c.mp4";
        // An empty result means "not a local file", which is how a web address is told from a
        // path.
        QTest::newRow("web address") << "http://host/x.mp4" << "";
        QTest::newRow("empty") << "" << "";
    }
    void localPaths()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        QCOMPARE(TaskIntake::localFilePath(text), path);
    }

    void webAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("web");
        QTest::newRow("http") << PageA << true;
        QTest::newRow("https") << "https://www.youtube.com/watch?v=x" << true;
        QTest::newRow("ftp") << "ftp://www.youtube.com/watch?v=x" << false;
        // The site name occurs in this row and the next two, yet all are refused: the scheme
        // decides, and a mere mention of a supported site in the text is not enough.
        QTest::newRow("javascript") << "javascript:alert('youtube.com/watch')" << false;
        QTest::newRow("file") << "file:///youtube.com/watch" << false;
        QTest::newRow("words") << "see youtube.com/watch later" << false;
    }
    void webAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, web);
        QCOMPARE(TaskIntake::isWebAddress(text), web);
        // Both functions are held to the same expected value, so a row marked true has to be a
        // page of a supported site and not just any http address.
        QCOMPARE(TaskIntake::isDownloadablePage(text), web);
    }

    void diskCheck_data()
    {
        QTest::addColumn<bool>("tooLittle");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goOn");
        // The answer is Yes here although no question is due; were one asked by mistake, Yes would
        // stop the task and the row would fail.
        QTest::newRow("enough space") << false << int(QMessageBox::Yes) << true;
        QTest::newRow("too little, Yes stops") << true << int(QMessageBox::Yes) << false;
        QTest::newRow("too little, No goes on") << true << int(QMessageBox::No) << true;
    }
    void diskCheck()
    {
        QFETCH(bool, tooLittle);
        QFETCH(int, answer);
        QFETCH(bool, goOn);
        m_answer = QMessageBox::StandardButton(answer);
        const quint64 free = freeDiskSpaceMB(m_dir.path());
        // Free space equal to the limit counts as too little.
        XPref_Task::instance()->setDiskLimitWriteSize(tooLittle ? int(qMin<quint64>(free, INT_MAX)) : 1);
        QCOMPARE(TaskIntake::checkDiskSpace(m_dir.path()), goOn);
        QCOMPARE(boxes().size(), tooLittle ? 1 : 0);
        if (tooLittle) {
            QCOMPARE(boxes().first().text, QStringLiteral("Not enough space available on disk. Please clear up "
                                                          "enough space or select another disk."));
            // No is the button that goes on with the task, so accepting the default does not stop
            // it.
            QCOMPARE(boxes().first().defaultButton, QMessageBox::No);
        }
    }

    void createDownloads()
    {
        XDownConvertWidget panel;
        TaskInput automatic(PageA);
        TaskInput manual(PageB);
        manual.autoStart = false;
        // An empty profile means that the download is not converted afterwards, which the empty
        // temporary path checks further down.
        manual.profileId.clear();
        panel.createDownloadTask({automatic, manual});
        const QList<XTask*> downloads = tasksOf(0);
        QCOMPARE(downloads.size(), 2);
        XTask* a = XTaskStore::instance()->findTaskByUrl(PageA);
        XTask* b = XTaskStore::instance()->findTaskByUrl(PageB);
        // Both lookups must succeed before the pointers are used; QVERIFY leaves the test on
        // failure, so the checks below never dereference null.
        QVERIFY(a && b);
        QCOMPARE(a->profileId(), QStringLiteral("mp4-default"));
        QCOMPARE(a->tempSavePath(), XPref_General::instance()->tempPath());
        QCOMPARE(a->savePath(), m_dir.filePath("out"));
        QVERIFY(b->tempSavePath().isEmpty());   // no conversion: straight into the save folder
        // FakeTask counts calls instead of downloading. The cast is unchecked and relies on the
        // store holding FakeTask objects during the tests.
        QCOMPARE(static_cast<FakeTask*>(a)->starts, 1);
        QCOMPARE(static_cast<FakeTask*>(b)->starts, 0);
        QVERIFY(boxes().isEmpty());
    }

    void alreadyExists_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("Yes restarts") << int(QMessageBox::Yes) << true;
        QTest::newRow("No keeps it finished") << int(QMessageBox::No) << false;
    }
    void alreadyExists()
    {
        QFETCH(int, answer);
        QFETCH(bool, restarted);
        m_answer = QMessageBox::StandardButton(answer);
        XDownConvertWidget panel;
        panel.createDownloadTask({TaskInput(PageA)});
        auto* done = static_cast<FakeTask*>(XTaskStore::instance()->findTaskByUrl(PageA));
        // Stopped status together with result 1 makes the task count as finished, and only then is
        // the question asked. unfinishedDuplicateIgnored() covers the same address without this
        // step.
        done->setStatus(XTask::STATUS_STOPPED);
        done->setResult(1);
        // Later checks compare with this count, so the start made while setting up the task is not
        // mistaken for a restart.
        const int startsBefore = done->starts;
        OxMessageBox::clearShown();

        // Two finished duplicates of one address and one new address: one
        // question, asked after the new task was created and started.
        auto newStartsAtQuestion = std::make_shared<int>(-1);
        // The counter is shared because this handler stays installed after the test returns, until
        // the next init(). Its initial -1 means the question was never asked, 0 that the new task
        // was missing or not started, and 1 that it was already running when the question came.
        OxMessageBox::setHandler([this, newStartsAtQuestion](const OxMessageRecord&) {
            auto* fresh = static_cast<FakeTask*>(XTaskStore::instance()->findTaskByUrl(PageB));
            *newStartsAtQuestion = fresh ? fresh->starts : 0;
            return m_answer;
        });
        panel.createDownloadTask({TaskInput(PageA), TaskInput(PageB), TaskInput(PageA)});
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(*newStartsAtQuestion, 1);
        QCOMPARE(boxes().first().text,
                 QStringLiteral("This downloading task already exists. Do you want to download it again?      "));
        // Three inputs still leave two tasks: the finished one for PageA, whether restarted or
        // not, and the new one for PageB.
        QCOMPARE(tasksOf(0).size(), 2);
        QCOMPARE(static_cast<FakeTask*>(XTaskStore::instance()->findTaskByUrl(PageB))->starts, 1);
        // Given twice, the address is still restarted only once.
        QCOMPARE(done->starts, startsBefore + (restarted ? 1 : 0));
        // A restart first deletes what the finished task left, while answering No must leave it
        // untouched.
        QCOMPARE(done->deletes > 0, restarted);
    }

    // While the first task is unfinished, a second request for the same address is dropped
    // silently: no second task and no question. Manual start keeps the first one waiting.
    void unfinishedDuplicateIgnored()
    {
        XDownConvertWidget panel;
        TaskInput manual(PageA);
        manual.autoStart = false;
        panel.createDownloadTask({manual});
        panel.createDownloadTask({manual});
        QCOMPARE(tasksOf(0).size(), 1);
        QVERIFY(boxes().isEmpty());
    }

    void createConversions()
    {
        XDownConvertWidget panel;
        // The space and the extra dot are deliberate. The path must survive the trip through a
        // file URL, and the title may lose only the last suffix, so "holiday clip.final.mp4"
        // becomes "holiday clip.final".
        const QString file = makeFile("holiday clip.final.mp4");
        TaskInput input(QUrl::fromLocalFile(file).toString());
        panel.createConvertTask({input});
        const QList<XTask*> conversions = tasksOf(1);
        QCOMPARE(conversions.size(), 1);
        QCOMPARE(conversions.first()->url(), file);   // a plain path, not a URL
        QCOMPARE(conversions.first()->title(), QStringLiteral("holiday clip.final"));
        QCOMPARE(conversions.first()->profileId(), QStringLiteral("mp4-default"));
        QCOMPARE(static_cast<FakeTask*>(conversions.first())->starts, 1);
    }

    // A leading @ stands for a file in the temporary directory, whose real path is unknown when
    // the rows are written; drops() replaces it.
    void drops_data()
    {
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("downloads");
        QTest::addColumn<int>("conversions");
        QTest::addColumn<QString>("alert");
        QTest::newRow("page address as text") << QStringList() << PageA << 1 << 0 << QString();
        QTest::newRow("text that is no web address") << QStringList() << "just words youtube.com/watch" << 0 << 0
                                                     << QString();
        // The unsupported page is skipped without an alert. Alerts appear only in the rows with
        // invalid files.
        QTest::newRow("two pages, second unsupported")
            << QStringList{PageA, "http://example.org/"} << QString() << 1 << 0 << QString();
        // The same two files arrive both as URLs and as text, as file managers commonly send them.
        // Two conversions and not four show that the text is ignored when a URL list is present.
        QTest::newRow("files with their text: the list wins")
            << QStringList{"@a.mp4", "@b.flv"} << "@a.mp4\n@b.flv" << 0 << 2 << QString();
        // When no file is usable the message is in the singular; the next row has one good file
        // among them and gets the other wording, with the good file still converted.
        QTest::newRow("one avi") << QStringList{"@c.avi"} << QString() << 0 << 0
                                 << "Invalid video file. Cannot be added.      ";
        QTest::newRow("some invalid") << QStringList{"@a.mp4", "@c.avi"} << QString() << 0 << 1
                                      << "Some video files are invalid and cannot be added.      ";
        QTest::newRow("empty list") << QStringList() << QString() << 0 << 0 << QString();
    }
    void drops()
    {
        QFETCH(QStringList, uris);
        QFETCH(QString, text);
        QFETCH(int, downloads);
        QFETCH(int, conversions);
        QFETCH(QString, alert);
        XDownConvertWidget panel;
        // Turns "@a.mp4" into the file URL of a newly made a.mp4 and passes other strings through
        // unchanged.
        const auto resolve = [&](QString s) {
            return s.startsWith('@') ? QUrl::fromLocalFile(makeFile(s.mid(1))).toString() : s;
        };
        QList<QUrl> urls;
        for (const QString& u : uris)
            urls << QUrl(resolve(u));
        // The text gets plain paths and creates no files; those it names were already made by the
        // URL loop above.
        QStringList lines = text.split('\n');
        for (QString& l : lines)
            l = l.startsWith('@') ? m_dir.filePath(l.mid(1)) : l;
        QMimeData data;
        // Empty parts are left unset, so the "empty list" row drops a QMimeData with no formats at
        // all rather than one holding an empty list or empty text.
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(lines.join('\n'));
        TaskIntake::dropMimeData(&data, nullptr, &panel, &panel);
        QCOMPARE(tasksOf(0).size(), downloads);
        QCOMPARE(tasksOf(1).size(), conversions);
        // Only boxes of kind Alert are gathered, and comparing whole lists also catches an extra
        // alert or an unexpected one.
        QStringList alerts;
        for (const OxMessageRecord& r : boxes())
            if (r.kind == OxMessageRecord::Alert)
                alerts << r.text;
        QCOMPARE(alerts, alert.isEmpty() ? QStringList() : QStringList{alert});
    }

    // A dropped file that is no web page: the full edition checks the disk
    // first (refused here, so nothing follows); the download-only edition
    // does nothing at all.
    void fileDropBeforeConversion_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<int>("questions");
        QTest::newRow("full edition, disk refused") << QString() << 1;
        QTest::newRow("download-only edition") << QStringLiteral("online_download") << 0;
    }
    void fileDropBeforeConversion()
    {
        QFETCH(QString, codename);
        QFETCH(int, questions);
        if (!codename.isEmpty())
            switchEdition(codename);
        XDownConvertWidget panel;
        // No ordinary disk has more than INT_MAX megabytes free, so the check is bound to ask, and
        // the answer Yes below then stops the drop.
        XPref_Task::instance()->setDiskLimitWriteSize(INT_MAX);
        m_answer = QMessageBox::Yes;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(makeFile(QStringLiteral("c.avi")))});
        TaskIntake::dropMimeData(&data, nullptr, &panel, &panel);
        QCOMPARE(boxes().size(), questions);
        // The dropped avi is not a valid video, but the disk question comes first. An Alert here
        // would mean the file had been judged before the disk was checked.
        for (const OxMessageRecord& box : boxes())
            QCOMPARE(box.kind, OxMessageRecord::Question);
        QVERIFY(tasksOf(1).isEmpty());
        // Reloaded only after the checks, since the switched edition has to stay in force while
        // the drop is handled.
        OxConfig::reload();
        EditionFlags::reload();
    }

    // New Convert with three files, one of them no video: the plural
    // message, and two conversions made from plain paths.
    void chosenFilesForConversion()
    {
        // The upper-case suffix checks that the file type is recognised whatever its case; the avi
        // is the invalid one.
        const QStringList files{makeFile("one.mp4"), makeFile("two.FLV"), makeFile("three.avi")};
        const TaskInputList inputs = TaskIntake::convertInputs(files, nullptr);
        QCOMPARE(inputs.size(), 2);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().text, QStringLiteral("Some video files are invalid and cannot be added.      "));
        XDownConvertWidget panel;
        panel.createConvertTask(inputs);
        QStringList urls;
        for (XTask* t : tasksOf(1))
            urls << t->url();
        // Sorting removes any dependence on store order, and "one.mp4" sorts before "two.FLV",
        // matching the expected list.
        urls.sort();
        QCOMPARE(urls, (QStringList{files.at(0), files.at(1)}));
    }

    void dropFromTaskTableIgnored()
    {
        XDownConvertWidget panel;
        QMimeData data;
        data.setText(PageA);
        // The second argument is the widget the drag started from. The same text with a null
        // source creates a download in drops(), so the table as source is the only reason nothing
        // happens here.
        TaskIntake::dropMimeData(&data, panel.tableView(), &panel, &panel);
        QVERIFY(tasksOf(0).isEmpty());
    }

    void refusedDiskCheckEndsTheList()
    {
        XDownConvertWidget panel;
        XPref_Task::instance()->setDiskLimitWriteSize(INT_MAX);
        m_answer = QMessageBox::Yes;
        panel.createDownloadTask(TaskIntake::downloadInputs({PageA, PageB}, &panel));
        QVERIFY(tasksOf(0).isEmpty());
        // Two pages but one question: the first refusal ends the whole list instead of asking
        // again for the second page.
        QCOMPARE(boxes().size(), 1);
    }

    void dialogTakesClipboardPage_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("field");
        QTest::newRow("supported page") << PageA << QString() << PageA;
        QTest::newRow("caller's address wins") << PageA << PageB << PageB;
        QTest::newRow("not a video page") << "hello" << QString() << QString();
    }
    void dialogTakesClipboardPage()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, given);
        QFETCH(QString, field);
        // Must be set before the dialog is constructed, because the test makes no later call that
        // would prompt it to read the clipboard.
        QApplication::clipboard()->setText(clipboard);
        XCreateTaskDialog dialog;
        // Rows without a caller's address pass an empty string, so the first row also shows that
        // an empty address does not wipe out the page taken from the clipboard.
        dialog.setUrl(given);
        QCOMPARE(dialog.findChild<QLineEdit*>("urlLineEdit")->text(), field);
        TaskInput input;
        // The dialog has not been accepted, so it hands out no input even when the field holds a
        // valid page.
        QVERIFY(!dialog.getTaskInput(input));
    }

    // No program for folders on this desktop: an existing folder is named
    // as such, and only a folder that cannot be had is invalid.
    void dialogOpenFolder_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing folder") << true;
        QTest::newRow("below a plain file") << false;
    }
    void dialogOpenFolder()
    {
        QFETCH(bool, exists);
        QFile plain(m_dir.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // A folder cannot be created beneath a plain file, so "plain/sub" fails on any platform
        // without depending on permissions.
        const QString folder = exists ? m_dir.filePath("out") : plain.fileName() + QStringLiteral("/sub");
        QDir().mkpath(m_dir.filePath("out"));
        XCreateTaskDialog dialog;
        dialog.findChild<QLineEdit*>("savPathLineEdit")->setText(QDir::toNativeSeparators(folder));
        dialog.findChild<QPushButton*>("openButton")->click();
        QCOMPARE(boxes().size(), 1);
        // The outer parentheses matter: the conditional operator binds more loosely than +, and
        // without them the trailing spaces would be added to the second message only.
        QCOMPARE(boxes().first().text,
                 (exists ? QStringLiteral("No program could open the folder %1.").arg(QDir::toNativeSeparators(folder))
                         : QStringLiteral("Invalid folder. Please select another."))
                     + QStringLiteral("      "));
    }

    void dialogAcceptance()
    {
        XCreateTaskDialog dialog;
        // The dialog has to be shown, or the later isVisible() checks could not tell a dialog that
        // stayed open from one that closed.
        dialog.show();
        auto* url = dialog.findChild<QLineEdit*>("urlLineEdit");
        url->setText("http://example.org/nothing");
        dialog.okClicked();
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().first().text, QStringLiteral("Invalid download link. Cannot create downloading task.      "));
        // After a refusal the whole address is selected, so typing replaces it at once.
        QCOMPARE(url->selectedText(), url->text());
        TaskInput input;
        QVERIFY(!dialog.getTaskInput(input));

        url->setText(PageA);
        dialog.findChild<QRadioButton*>("manualStartRadioButton")->setChecked(true);
        dialog.okClicked();
        QVERIFY(!dialog.isVisible());
        // The same call returned false after the refused attempt; only the accepted OK makes the
        // input available.
        QVERIFY(dialog.getTaskInput(input));
        QCOMPARE(input.url, PageA);
        // The dialog may show the path with native separators, so it is converted back before
        // being compared with the Qt-style path set in init().
        QCOMPARE(QDir::fromNativeSeparators(input.savePath), m_dir.filePath("out"));
        QCOMPARE(input.autoStart, false);

        // The accepted input becomes a waiting task.
        XDownConvertWidget panel;
        panel.createDownloadTask({input});
        QCOMPARE(tasksOf(0).size(), 1);
        QCOMPARE(static_cast<FakeTask*>(tasksOf(0).first())->starts, 0);
    }

    // A failed site login holds back only that site's pages; the login tip
    // is for them alone.
    void failedSiteLoginHoldsBackOnlyItsPages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("held");
        QTest::newRow("another site, dropped") << PageA << true << false;
        QTest::newRow("another site, from the mini browser") << PageA << false << false;
        QTest::newRow("the site's own page, from the mini browser")
            << QStringLiteral("http://www.nicovideo.jp/watch/sm9123456") << false << true;
    }
    void failedSiteLoginHoldsBackOnlyItsPages()
    {
        QFETCH(QString, page);
        QFETCH(bool, dropped);
        QFETCH(bool, held);
        switchEdition(QStringLiteral("clipfetch_online"));
        XDownConvertWidget panel;
        setLastMiniBrowserUrl(QStringLiteral("http://www.nicovideo.jp/"));
        XUrlCapture::instance()->loginWeb(); // no account set
        // Confirms the precondition: without a failed login nothing would be held back, and the
        // rows expecting a normal download would prove nothing.
        QCOMPARE(XUrlCapture::instance()->loginState(), int(LoginAccountIncomplete));
        // The two roads differ in how they enter the panel. The second calls the slot by name, and
        // QVERIFY catches a renamed slot, as invokeMethod then returns false. Panel and test share
        // a thread, so the slot has finished when the call returns.
        if (dropped)
            panel.createDownloadTask(TaskIntake::downloadInputs({page}, &panel));
        else
            QVERIFY(QMetaObject::invokeMethod(&panel, "on_downloadFromMiniBrowser", Q_ARG(QString, page)));
        QCOMPARE(tasksOf(0).size(), held ? 0 : 1);
        // Counts only boxes that mention login information, so other messages do not disturb the
        // result: one tip if the page was held, none otherwise.
        int tips = 0;
        for (const OxMessageRecord& r : boxes())
            tips += r.text.contains(QLatin1String("login information")) ? 1 : 0;
        QCOMPARE(tips, held ? 1 : 0);
        // The last address is global state and init() does not set it, so it is emptied here for
        // the tests that follow.
        setLastMiniBrowserUrl(QString());
    }

    // Whatever the output settings bar shows is what a new download gets,
    // on each road that makes one without asking.
    void newDownloadsGetTheBarsProfile_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("chosen"); // "-": nothing chosen yet
        // Four roads with three choices each give twelve rows. An empty choice is a real one, the
        // source format, which is why "-" is needed to mark that nothing was chosen.
        for (const char* road : {"drop", "mini browser", "captured in the mini browser", "feed or second start"}) {
            QTest::addRow("%s, nothing chosen", road) << road << "-";
            QTest::addRow("%s, profile chosen", road) << road << "mp4";
            QTest::addRow("%s, source format chosen", road) << road << "";
        }
    }
    void newDownloadsGetTheBarsProfile()
    {
        QFETCH(QString, road);
        QFETCH(QString, chosen);
        // Drops the profile that init() stored, so that the "nothing chosen" rows start from the
        // defaults. The disk limit is then set again, as the defaults would replace it too.
        XPref_Task::instance()->restoreDefaults();
        XPref_Task::instance()->setDiskLimitWriteSize(1);
        XOutSettingWidget bar;
        bar.enableSetting(true, true);
        auto* combo = bar.findChild<QComboBox*>(QStringLiteral("formatComboBox"));
        QVERIFY(combo && combo->count() > 1);
        if (chosen != QLatin1String("-")) {
            const int index = combo->findData(chosen);
            // findData() returns -1 for an unknown profile; stopping here keeps the test from
            // clearing the selection and comparing against nothing.
            QVERIFY(index >= 0);
            combo->setCurrentIndex(index);
            // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by
            // the user, so the test emits it to imitate one.
            emit combo->activated(index);
        }
        const QString shown = comboCurrentData(combo);
        // Checks the bar by itself first, so that a wrong profile on the task can be blamed on the
        // road and not on the bar.
        QCOMPARE(shown, chosen == QLatin1String("-") ? XProfileModel::DefaultProfileId : chosen);

        XDownConvertWidget panel;
        if (road == QLatin1String("drop")) {
            QMimeData data;
            data.setUrls({QUrl(PageA)});
            TaskIntake::dropMimeData(&data, nullptr, &panel, &panel);
        } else if (road == QLatin1String("mini browser")) {
            QVERIFY(QMetaObject::invokeMethod(&panel, "on_downloadFromMiniBrowser", Q_ARG(QString, PageA)));
        } else if (road == QLatin1String("captured in the mini browser")) {
            QVERIFY(QMetaObject::invokeMethod(&panel, "on_downloadCapturedFromMiniBrowser", Q_ARG(QString, PageA)));
        } else {
            panel.createDownloadTask(TaskIntake::downloadInputs({PageA}, &panel));
        }
        XTask* task = XTaskStore::instance()->findTaskByUrl(PageA);
        QVERIFY(task);
        // Compared with what the bar shows and not with the row's value, since "-" is only a
        // marker and never a profile.
        QCOMPARE(task->profileId(), shown);
    }
};

// Supplies main() with a QApplication, which the widgets and the clipboard need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstTaskIntake)
#include "tst_taskintake.moc"
