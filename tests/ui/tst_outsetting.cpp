// The output settings bar: its profile list per edition, the typed,
// browsed and opened save folder, and its two modes against the task
// settings and the profile catalogue.
#include "EditionSwitch.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "OxSingletons.h"
#include "TestEnv.h"
#include "XOutSettingWidget.h"
#include "XPrefUiState.h"
#include "XPref_Task.h"
#include "XProfileModel.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {
// The spaces at the end belong to the text the bar hands to the box. The tests compare whole
// strings, so trimming them here would fail the checks on refused folders.
const QString InvalidFolder = QStringLiteral("Invalid folder. Please select another.      ");

// Collects the id under each item, in list order. The source-format item carries an empty id, so
// ids.count(QString()) tells how many of them the list holds, and ids.last().isEmpty() tells
// whether it stands at the end.
QStringList comboIds(const QComboBox* combo)
{
    QStringList ids;
    for (int i = 0; i < combo->count(); ++i)
        ids << combo->itemData(i, Qt::UserRole).toString();
    return ids;
}

// Takes the file scheme away from the desktop while a test runs.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // The requests in order of arrival; init() empties the list, so a test sees just its own.
    QList<QUrl> urls;
public slots:
    // Has to be a slot: setUrlHandler() is given the name "open" as text and calls it through the
    // meta-object.
    void open(const QUrl& url) { urls << url; }
};

// Puts every text of the bar's context in brackets.
class BracketTranslator : public QTranslator
{
public:
    // Turns "Save As:" into "[Save As:]", so a test can tell a text that was translated again from
    // one left as it was.
    QString translate(const char* context, const char* text, const char*, int) const override
    {
        // A null string means "not translated", so Qt goes on to other translators or to the
        // source text for the rest of the program.
        if (qstrcmp(context, "XOutSettingWidget") != 0)
            return QString();
        return QLatin1Char('[') + QString::fromUtf8(text) + QLatin1Char(']');
    }
    // No translation file is loaded here, so the base class would call itself empty.
    // installTranslator() would then return false and send no LanguageChange event.
    bool isEmpty() const override { return false; }
};

// Answers the folder picker that opens next: a folder, or cancel for an
// empty one. Reports the folder it opened in.
void answerFolderPicker(const QString& folder, QString* startDir, QString* title)
{
    // The timer fires in the event loop the picker runs while it is open. The lambda copies the
    // folder and the two pointers, so the strings they point to must live until the picker has
    // been answered.
    QTimer::singleShot(20, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // No picker yet: arm another 20 ms timer with the same arguments, so a picker that is slow
        // to open still gets its answer.
        if (!dialog) {
            answerFolderPicker(folder, startDir, title);
            return;
        }
        *startDir = dialog->directory().absolutePath();
        *title = dialog->windowTitle();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        // No name is selected; the folder the dialog has moved into is what it should return.
        dialog->setDirectory(folder);
        // QFileDialog makes accept() protected while QDialog has it public. The cast gets past
        // that, and the virtual call still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
}
}

// Each test gets a new program state from init(), then puts its own bar on the stack and drives
// the bar's children, which it finds by object name. Those names are therefore part of what the
// tests rely on: renaming a child in the form breaks them. The bar is not shown, so visibility is
// read with isHidden().
class TstOutSetting : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Lies below m_dir and is made once. It is both the folder in memory and the one in the store
    // when a test begins, so finding it again proves that nothing was changed or nothing was
    // saved.
    QString m_defaultFolder;
    OpenedUrls m_opened;

    // A fresh program state in the given edition, the default folder set.
    void fresh(const QString& codename = QStringLiteral("videoconverter"))
    {
        // The order matters: the old singletons go first and instance() is asked for only after
        // the edition is switched, so no settings object of the edition before is carried over.
        OxSingletons::destroyAll();
        TestEnv::resetFramework();
        switchEdition(codename);
        // The store outlives a reset: no test's profile choice reaches the next.
        XPref_Task::instance()->restoreDefaults();
        XPref_Task::instance()->setSavePath(m_defaultFolder);
        // Tests that call load() or destroy the singletons read the store again, and must find
        // this folder and the default values there.
        XPref_Task::instance()->save();
    }

    static QLineEdit* edit(XOutSettingWidget& bar) { return bar.findChild<QLineEdit*>("savPathLineEdit"); }
    static QComboBox* combo(XOutSettingWidget& bar) { return bar.findChild<QComboBox*>("formatComboBox"); }

    // setText() alone does not emit editingFinished(), which Qt sends on Enter or loss of focus,
    // so the signal is sent by hand. The bar judges the folder only then.
    static void typeFolder(XOutSettingWidget& bar, const QString& text)
    {
        edit(bar)->setText(text);
        emit edit(bar)->editingFinished();
    }

private slots:
    void initTestCase()
    {
        // The profiles are read from the program folder; without it every
        // profile list is empty.
        const QDir profiles(TestEnv::appDir() + QStringLiteral("/Profiles"));
        // A failure in initTestCase() keeps Qt Test from running the test functions, so a missing
        // program folder gives this one message and not a failure per test.
        if (TestEnv::appDir().isEmpty() || profiles.entryList({QStringLiteral("*.prf")}).isEmpty())
            QFAIL("needs the built program folder with its Profiles: run through ctest, or set CLIPFETCH_APP_DIR");
        m_defaultFolder = m_dir.filePath(QStringLiteral("default"));
        QVERIFY(QDir().mkpath(m_defaultFolder));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
    }
    // The handler is a member of this object, so it is taken out of the desktop services before
    // the object goes.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void init()
    {
        // The lists are cleared after this call, so nothing it might open or report is counted in
        // the test.
        fresh();
        m_opened.urls.clear();
        OxMessageBox::clearShown();
        OxMessageBox::setHandler([](const OxMessageRecord&) { return QMessageBox::Ok; });
    }
    // In the accepted rows of typedFolder() the handler that refers to that test's local bar is
    // still set when the test returns. It must be gone before another test can raise a box.
    void cleanup() { OxMessageBox::setHandler(nullptr); }

    void profileListPerEdition_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<bool>("formatShown");
        QTest::newRow("all profiles") << "videoconverter" << true;
        QTest::newRow("audio") << "mp3converter" << true;
        QTest::newRow("ipad") << "ipadconverter" << true;
        QTest::newRow("download only") << "youtubedownloader" << false;
    }
    void profileListPerEdition()
    {
        QFETCH(QString, codename);
        QFETCH(bool, formatShown);
        // init() has already set up the videoconverter edition; the row's edition needs the whole
        // reset again, before the bar is built.
        fresh(codename);
        XOutSettingWidget bar;
        QCOMPARE(edit(bar)->text(), m_defaultFolder);
        // isVisible() would be false for every child of a bar that is not shown. isHidden() tells
        // whether the child itself was hidden.
        QCOMPARE(bar.findChild<QFrame*>("wrapRightFrame")->isHidden(), !formatShown);
        QCOMPARE(combo(bar)->isHidden(), !formatShown);
        if (!formatShown) {
            QCOMPARE(combo(bar)->count(), 0);
            return;
        }
        // Every profile of the edition, without the no-conversion item.
        QStringList expected = XProfileModel::instance()->ids();
        // The catalogue ends with the no-conversion entry, whose id is empty. That is checked
        // before removeLast(), or a change in the order would drop a real profile from the
        // expected list unnoticed.
        QVERIFY(!expected.isEmpty());
        QVERIFY(expected.last().isEmpty());
        expected.removeLast();
        QCOMPARE(comboIds(combo(bar)), expected);
        // The current profile, or the first one when the edition lacks it.
        const QString current = XProfileModel::instance()->currentProfileId();
        QCOMPARE(comboCurrentData(combo(bar)), expected.contains(current) ? current : expected.first());
    }

    void typedFolder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("taskMode");
        const QString existing = m_dir.filePath(QStringLiteral("typed"));
        QDir().mkpath(existing);
        // Left unmade on purpose, and still a valid row: an accepted folder need not exist, its
        // path only has to be well formed.
        const QString missing = m_dir.filePath(QStringLiteral("not/yet"));
        // The five texts run in both modes, ten rows in all, because an accepted folder ends up in
        // a different place in each mode while a refused one is treated alike.
        for (bool taskMode : {false, true}) {
            const char* mode = taskMode ? "task mode" : "default mode";
            QTest::addRow("existing, %s", mode) << existing << true << taskMode;
            QTest::addRow("missing, %s", mode) << missing << true << taskMode;
            QTest::addRow("blank, %s", mode) << QString() << false << taskMode;
            QTest::addRow("relative, %s", mode) << QStringLiteral("some/dir") << false << taskMode;
            // The path is absolute, so the star is the one thing in it that can be refused.
            QTest::addRow("forbidden char, %s", mode) << m_dir.filePath(QStringLiteral("a*b")) << false << taskMode;
        }
    }
    // Types one folder and follows where it goes. An accepted one is announced once and shown; in
    // default mode it also becomes the save path in the settings. A refused one gives one warning,
    // no signal, and the old folder back in the edit.
    void typedFolder()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, taskMode);
        XOutSettingWidget bar;
        bar.setTaskMode(taskMode);
        // The spies start after setTaskMode(), so signals from the change of mode are not counted.
        QSignalSpy announced(&bar, &XOutSettingWidget::savePathChanged);
        QSignalSpy defaults(XPref_Task::instance(), &XPref_Task::dataChanged);

        // While the warning is up the edit loses its focus and finishes again.
        OxMessageBox::setHandler([&](const OxMessageRecord&) {
            // This runs while the bar is still waiting for the box's answer. If the bar judged the
            // text again here, it would call this handler again from within itself; the count of
            // one box below shows that it does not.
            emit edit(bar)->editingFinished();
            return QMessageBox::Ok;
        });
        typeFolder(bar, text);
        // Work left to the event loop, and work which that leaves in turn, has to be done before
        // the counts are read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        if (valid) {
            QVERIFY(OxMessageBox::shown().isEmpty());
            QCOMPARE(announced.count(), 1);
            QCOMPARE(announced.first().first().toString(), text);
            QCOMPARE(bar.savePath(), text);
            QCOMPARE(edit(bar)->text(), text);
            // In task mode the folder belongs to the task: the signal carries it out, and the
            // default for new tasks stays.
            QCOMPARE(XPref_Task::instance()->savePath(), taskMode ? m_defaultFolder : text);
            // Held in memory only: the store keeps the old folder.
            XPref_Task::instance()->load();
            QCOMPARE(XPref_Task::instance()->savePath(), m_defaultFolder);
            return;
        }
        QCOMPARE(announced.count(), 0);
        QCOMPARE(defaults.count(), 0);
        QCOMPARE(OxMessageBox::shown().size(), 1);
        const OxMessageRecord box = OxMessageBox::shown().first();
        QCOMPARE(box.text, InvalidFolder);
        QCOMPARE(box.title, OxPref::instance()->product_name());
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.defaultButton, QMessageBox::No);
        // This test gives the bar no task folder, so in task mode too the last accepted folder is
        // the default one.
        QCOMPARE(edit(bar)->text(), m_defaultFolder);
        QCOMPARE(XPref_Task::instance()->savePath(), m_defaultFolder);

        // The warning is armed again for the next refused folder.
        OxMessageBox::setHandler([](const OxMessageRecord&) { return QMessageBox::Ok; });
        // The first box is still in the list, so the second refusal has to bring the count to two.
        // A guard that stayed set after the first warning would leave it at one.
        typeFolder(bar, text);
        QCoreApplication::processEvents();
        QCOMPARE(OxMessageBox::shown().size(), 2);
    }

    void browse_data()
    {
        QTest::addColumn<QString>("lastChosen");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("taskMode");
        const QString last = m_dir.filePath(QStringLiteral("last"));
        QDir().mkpath(last);
        QTest::newRow("first time") << QString() << false << false;
        QTest::newRow("from the last choice") << last << false << false;
        QTest::newRow("task mode") << last << false << true;
        QTest::newRow("cancelled") << last << true << false;
    }
    void browse()
    {
        QFETCH(QString, lastChosen);
        QFETCH(bool, cancel);
        QFETCH(bool, taskMode);
        // This value is kept outside the bar, so every row sets it, the empty one included;
        // otherwise a row would start from the choice of the row before.
        setSelectedSavePath(lastChosen);
        const QString chosen = m_dir.filePath(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(chosen));
        XOutSettingWidget bar;
        bar.setTaskMode(taskMode);
        QSignalSpy announced(&bar, &XOutSettingWidget::savePathChanged);

        QString startDir;
        QString title;
        // Has to be armed before click(), which comes back only when the picker has closed. That
        // is also why startDir and title are filled by the next line.
        answerFolderPicker(cancel ? QString() : chosen, &startDir, &title);
        bar.findChild<QPushButton*>("browsePushButton")->click();

        // The last chosen folder wins, and the save folder is used when there is none: the first
        // row starts in "default", the others in "last".
        QCOMPARE(startDir, lastChosen.isEmpty() ? m_defaultFolder : lastChosen);
        QCOMPARE(title, QStringLiteral("Please choose the destination:"));
        if (cancel) {
            QCOMPARE(announced.count(), 0);
            QCOMPARE(edit(bar)->text(), m_defaultFolder);
            // A cancelled picker must not touch the remembered choice either.
            QCOMPARE(selectedSavePath(), lastChosen);
            return;
        }
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().first().toString(), chosen);
        QCOMPARE(edit(bar)->text(), chosen);
        QCOMPARE(selectedSavePath(), chosen);
        // The choice is remembered for the picker in both modes, but becomes the default save
        // folder only outside task mode.
        QCOMPARE(XPref_Task::instance()->savePath(), taskMode ? m_defaultFolder : chosen);
    }

    // Without a program for folders on the desktop the folder is still fine.
    void openFolderWithoutAFolderProgram()
    {
        // With the handler out the request goes on to the platform, and the test relies on no
        // program there taking a folder.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        XOutSettingWidget bar;
        edit(bar)->setText(m_defaultFolder);
        bar.findChild<QPushButton*>("openPushButton")->click();
        // Put back before the checks: a failing QCOMPARE returns at once, and the tests after this
        // one would then run without the handler.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
        QCOMPARE(OxMessageBox::shown().size(), 1);
        QCOMPARE(OxMessageBox::shown().first().text,
                 QStringLiteral("No program could open the folder %1.      ").arg(QDir::toNativeSeparators(m_defaultFolder)));
    }

    void openFolder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        // No folder can be made below a plain file, which gives the "under a file" row a path that
        // is well formed but cannot be had.
        QFile blocker(m_dir.filePath(QStringLiteral("plain-file")));
        blocker.open(QIODevice::WriteOnly);
        QTest::newRow("existing") << m_defaultFolder << true;
        QTest::newRow("missing is created") << m_dir.filePath(QStringLiteral("open/me/now")) << true;
        QTest::newRow("under a file") << blocker.fileName() + QStringLiteral("/sub") << false;
        QTest::newRow("blank") << QString() << false;
    }
    void openFolder()
    {
        QFETCH(QString, text);
        QFETCH(bool, opens);
        XOutSettingWidget bar;
        // Open takes the edit's text as it stands, accepted or not.
        edit(bar)->setText(text);
        bar.findChild<QPushButton*>("openPushButton")->click();
        if (opens) {
            // For "open/me/now" none of the three levels exists before the click, so Open has to
            // make the whole path.
            QVERIFY(QFileInfo(text).isDir());
            QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(text)});
            QVERIFY(OxMessageBox::shown().isEmpty());
        } else {
            QVERIFY(m_opened.urls.isEmpty());
            QCOMPARE(OxMessageBox::shown().size(), 1);
            QCOMPARE(OxMessageBox::shown().first().text, InvalidFolder);
        }
        // Open leaves even a bad text in the edit, unlike a refused folder that was typed, which
        // is replaced by the last accepted one.
        QCOMPARE(edit(bar)->text(), text);
    }

    void chooseProfile_data()
    {
        QTest::addColumn<bool>("taskMode");
        QTest::newRow("default mode") << false;
        QTest::newRow("task mode") << true;
    }
    void chooseProfile()
    {
        QFETCH(bool, taskMode);
        XOutSettingWidget bar;
        bar.setTaskMode(taskMode);
        QSignalSpy announced(&bar, &XOutSettingWidget::profileChanged);
        const QString before = XProfileModel::instance()->currentProfileId();
        QComboBox* box = combo(bar);
        // findData() gives -1 for an id that is not in the list. Zero is turned down as well, so
        // that choosing the profile moves the box away from its first item.
        const int index = box->findData(QStringLiteral("mp3"));
        QVERIFY(index > 0);
        box->setCurrentIndex(index);
        // A change made by code emits currentIndexChanged() but not activated(), which Qt keeps
        // for a choice by the user, so the test sends it.
        emit box->activated(index);
        // The two modes exclude each other: a task's choice is only announced and the catalogue
        // keeps its current profile, while a default choice goes to the catalogue and the settings
        // without an announcement.
        if (taskMode) {
            QCOMPARE(announced.count(), 1);
            QCOMPARE(announced.first().first().toString(), QStringLiteral("mp3"));
            QCOMPARE(XProfileModel::instance()->currentProfileId(), before);
        } else {
            QCOMPARE(announced.count(), 0);
            QCOMPARE(XProfileModel::instance()->currentProfileId(), QStringLiteral("mp3"));
            QCOMPARE(XPref_Task::instance()->profileId(), QStringLiteral("mp3"));
        }
    }

    void setProfile_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("shown");
        QTest::newRow("known") << "wav" << "wav";
        // An id that is not found shows "ipod". Ids are compared with their case, so "WAV" does
        // not find "wav" and ends there too.
        QTest::newRow("unknown") << "nosuch" << "ipod";
        QTest::newRow("other case") << "WAV" << "ipod";
    }
    void setProfile()
    {
        QFETCH(QString, id);
        QFETCH(QString, shown);
        XOutSettingWidget bar;
        bar.setTaskMode(true);
        QSignalSpy announced(&bar, &XOutSettingWidget::profileChanged);
        QSignalSpy indexChanges(combo(bar), QOverload<int>::of(&QComboBox::currentIndexChanged));
        const QString before = XProfileModel::instance()->currentProfileId();
        // Gives the box a selection for setProfile() to replace. The signal this may cause is
        // cleared from the spy right after.
        combo(bar)->setCurrentIndex(3);
        indexChanges.clear();
        bar.setProfile(id);
        QCOMPARE(comboCurrentData(combo(bar)), shown);
        QCOMPARE(announced.count(), 0);
        // A selection made by the program has to be silent, or showing a task's profile could pass
        // for a choice by the user.
        QCOMPARE(indexChanges.count(), 0);
        QCOMPARE(XProfileModel::instance()->currentProfileId(), before);
    }

    void modes()
    {
        XOutSettingWidget bar;
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        // Default mode follows changes made elsewhere.
        XPref_Task::instance()->setSavePath(elsewhere);
        XPref_Task::instance()->setProfileId(QStringLiteral("wav"));
        // No event loop runs between the change and this check, so the bar has to follow the
        // settings directly.
        QCOMPARE(edit(bar)->text(), elsewhere);
        QCOMPARE(comboCurrentData(combo(bar)), QStringLiteral("wav"));

        // Task mode shows the task's values and ignores the defaults.
        bar.setTaskMode(true);
        const QString taskFolder = m_dir.filePath(QStringLiteral("task"));
        bar.setSavePath(taskFolder);
        bar.setProfile(QStringLiteral("mp3"));
        // The defaults move on while the bar shows a task. The new values matter again further
        // down, when task mode is left.
        XPref_Task::instance()->setSavePath(m_defaultFolder);
        XPref_Task::instance()->setProfileId(QStringLiteral("mp2"));
        QCOMPARE(edit(bar)->text(), taskFolder);
        QCOMPARE(comboCurrentData(combo(bar)), QStringLiteral("mp3"));

        // Asking for the mode it has reloads nothing.
        bar.setTaskMode(true);
        // A reload would have put m_defaultFolder here, the value the settings hold by now.
        QCOMPARE(edit(bar)->text(), taskFolder);

        // Leaving task mode shows the defaults as they are now.
        bar.setTaskMode(false);
        // Both values were set while the bar ignored the settings, so it has to read them anew and
        // cannot fall back on what it showed before the task.
        QCOMPARE(edit(bar)->text(), m_defaultFolder);
        QCOMPARE(comboCurrentData(combo(bar)), QStringLiteral("mp2"));
    }

    // A fresh install has no stored profile id: leaving task mode shows the
    // catalogue's current profile, the one new tasks get.
    void leavingTaskModeShowsTheCurrentProfile_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::newRow("all profiles") << "videoconverter";
        QTest::newRow("online") << "clipfetch_online";
        QTest::newRow("audio") << "mp3converter";
    }
    void leavingTaskModeShowsTheCurrentProfile()
    {
        QFETCH(QString, codename);
        fresh(codename);
        XPref_Task::instance()->setProfileId(QString());
        XPref_Task::instance()->save();
        // Makes the next instance() read the store, as a new start of the program would. The check
        // after it confirms that the empty id came through the save.
        OxSingletons::destroyAll();
        QVERIFY(XPref_Task::instance()->profileId().isEmpty());
        XOutSettingWidget bar;
        const QString shown = comboCurrentData(combo(bar));
        const QString current = XProfileModel::instance()->currentProfileId();
        // An edition's list may lack the catalogue's current profile. The comparison is then left
        // out, but the round below is still checked against what was shown.
        if (comboIds(combo(bar)).contains(current))
            QCOMPARE(shown, current);
        // The main window's round: task mode with the source-format item.
        bar.setTaskMode(true);
        // Adds the source item and then moves to "mp3", so that both the list and the selection
        // differ from the start and have to be undone.
        bar.enableSetting(true, true);
        bar.setProfile(QStringLiteral("mp3"));
        bar.setTaskMode(false);
        bar.enableSetting(true, false);
        QCOMPARE(comboCurrentData(combo(bar)), shown);
    }

    // "Same Format as Source" chosen as the default (in the Settings
    // dialog, or kept from an earlier run) is what new downloads get, so
    // the bar shows it in default mode too, whatever it showed for tasks.
    void sourceFormatDefaultIsShown()
    {
        XPref_Task::instance()->chooseSourceFormat();
        XPref_Task::instance()->save();
        OxSingletons::destroyAll();
        QVERIFY(XPref_Task::instance()->sourceFormatChosen());
        XOutSettingWidget bar;
        // A box without a selection could give an empty id as well; the count after it shows that
        // the source item is really in the list.
        QCOMPARE(comboCurrentData(combo(bar)), QString());
        QCOMPARE(comboIds(combo(bar)).count(QString()), 1);

        bar.setTaskMode(true);
        bar.enableSetting(true, false);
        bar.setProfile(QStringLiteral("mp3"));
        QCOMPARE(comboCurrentData(combo(bar)), QStringLiteral("mp3"));
        bar.setTaskMode(false);
        // The caller asks for a list without the source item, yet in default mode it has to stay
        // as long as it is the chosen default. The count of one also rules out a second copy.
        bar.enableSetting(true, false);
        QCOMPARE(comboCurrentData(combo(bar)), QString());
        QCOMPARE(comboIds(combo(bar)).count(QString()), 1);

        // A real profile chosen elsewhere is followed, and the source item
        // leaves the default-mode list at the next round.
        XPref_Task::instance()->setProfileId(QStringLiteral("wav"));
        QCOMPARE(comboCurrentData(combo(bar)), QStringLiteral("wav"));
        bar.enableSetting(true, false);
        QCOMPARE(comboIds(combo(bar)).count(QString()), 0);
        QCOMPARE(comboCurrentData(combo(bar)), QStringLiteral("wav"));
        // And back: the Settings dialog chooses the source format.
        XPref_Task::instance()->chooseSourceFormat();
        // The last enableSetting() took the item out of the list, so the bar has to put it back by
        // itself to be able to show it.
        QCOMPARE(comboCurrentData(combo(bar)), QString());
    }

    void languageChange()
    {
        XOutSettingWidget bar;
        BracketTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCoreApplication::processEvents();
        QCOMPARE(bar.findChild<QLabel*>("saveAsLabel")->text(), QStringLiteral("[Save As:]"));
        QCOMPARE(bar.findChild<QLabel*>("formatLabel")->text(), QStringLiteral("[Format:]"));
        QCOMPARE(bar.findChild<QPushButton*>("browsePushButton")->text(), QStringLiteral("[Browse...]"));
        // The folder and the profile list are not the form's texts.
        QCOMPARE(edit(bar)->text(), m_defaultFolder);
        // Translating the form again must not empty the list that was filled at run time.
        QVERIFY(combo(bar)->count() > 1);
        // Removing the translator sends another language change, which should bring the plain
        // source texts back.
        QCoreApplication::removeTranslator(&translator);
        QCoreApplication::processEvents();
        QCOMPARE(bar.findChild<QPushButton*>("openPushButton")->text(), QStringLiteral("Open"));
    }

    void enableSetting_data()
    {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<bool>("withSource");
        QTest::addColumn<int>("sourceItems");
        QTest::newRow("enabled with source") << true << true << 1;
        QTest::newRow("enabled without source") << true << false << 0;
        // The -1 stands for "list as before": disabling leaves the items alone, whatever is asked
        // about the source item.
        QTest::newRow("disabled") << false << true << -1;
    }
    void enableSetting()
    {
        QFETCH(bool, enable);
        QFETCH(bool, withSource);
        QFETCH(int, sourceItems);
        XOutSettingWidget bar;
        // Start from a list that already holds the source item.
        bar.enableSetting(true, true);
        const QStringList before = comboIds(combo(bar));
        // Called twice with the same values: the second call must neither add another source item
        // nor take away a real profile.
        bar.enableSetting(enable, withSource);
        bar.enableSetting(enable, withSource);

        QCOMPARE(combo(bar)->isEnabled(), enable);
        QCOMPARE(edit(bar)->isEnabled(), enable);
        QCOMPARE(bar.findChild<QPushButton*>("browsePushButton")->isEnabled(), enable);
        // Open stays on in all three rows, since looking into the folder changes no setting.
        QVERIFY(bar.findChild<QPushButton*>("openPushButton")->isEnabled());
        const QStringList ids = comboIds(combo(bar));
        if (sourceItems < 0) {
            QCOMPARE(ids, before);
            return;
        }
        QCOMPARE(ids.count(QString()), sourceItems);
        if (sourceItems)
            QVERIFY(ids.last().isEmpty());
    }
};

// Makes a QApplication, which the widgets need, and runs the private slots as tests. The moc file
// is included after it because the Q_OBJECT classes are declared in this source file.
QTEST_MAIN(TstOutSetting)
#include "tst_outsetting.moc"
