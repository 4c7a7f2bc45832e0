/*
 * Drives the preferences dialog through its child widgets and checks what reaches the settings
 * objects, their store and the desktop. A test puts the settings into a known state, opens a
 * dialog, edits fields by object name and presses a button; it then often calls restoreDefaults()
 * and load(), so that the values it compares can only come from the store. The settings objects
 * outlive the single test, which is why init() resets and saves them before each one. Message
 * boxes are answered by a handler and kept in a list, and folder requests end in a recorder, so no
 * user or file manager is needed.
 */
#include "Autostart.h"
#include "EditionFlags.h"
#include "OxConfig.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "TestEnv.h"
#include "XPrefUiState.h"
#include "XPref_General.h"
#include "XPref_Network.h"
#include "XPref_Task.h"
#include "XPref_VideoWebSite.h"
#include "XPreferenceDialog.h"
#include "XProfileModel.h"

#include "EditionSwitch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLabel>
#include <QtTest>

// Takes the folders the dialog hands to the desktop.
class FolderOpener : public QObject
{
    Q_OBJECT
public:
    // Requests in order of arrival. Emptied by init(), so the sizes compared in a test count from
    // zero.
    QList<QUrl> opened;
public slots:
    // Called by name through setUrlHandler(), so it has to stay a slot with this name and
    // signature.
    void open(const QUrl& url) { opened << url; }
};

// The helpers look children up by object name and the private slots are the tests, with a _data
// slot supplying the rows where there are several cases. Temporary folders lie below m_dir, and
// the handlers for boxes and folders are shared by all tests.
class TestPreferenceDialog : public QObject
{
    Q_OBJECT

    template <typename T>
    static T* find(XPreferenceDialog& d, const char* name)
    {
        // A name that is not in the dialog ends the whole run with that name in the message, so
        // the tests can use the result without a null check.
        T* w = d.findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no child %s", name);
        return w;
    }
    static bool applyEnabled(XPreferenceDialog& d) { return find<QPushButton>(d, "btnApply")->isEnabled(); }
    static void apply(XPreferenceDialog& d) { find<QPushButton>(d, "btnApply")->click(); }
    static QByteArray storeText()
    {
        // Settings may still be waiting in memory; the sync writes them out, so the file read next
        // holds what was just saved.
        OxPref::instance()->sync();
        QFile f(OxPref::instance()->filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
    }

private slots:
    void initTestCase()
    {
        // The all-users autostart folder must be one of the test's own.
        qputenv("XDG_CONFIG_DIRS", qgetenv("CLIPFETCH_TEST_ROOT") + "/xdg-system");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open");
    }

    void init()
    {
        // The reset comes first, and the configuration and edition flags are read again after it,
        // so that an edition chosen by an earlier test is gone before the settings are restored.
        TestEnv::resetFramework();
        OxConfig::reload();
        EditionFlags::reload();
        // Whether a site login is offered depends on this address, as the login tests show, so it
        // must be empty unless a test sets it.
        setLastMiniBrowserUrl(QString());
        OxMessageBox::setHandler([](const OxMessageRecord&) { return QMessageBox::Ok; });
        OxMessageBox::clearShown();
        XPref_General::instance()->restoreDefaults();
        // Comes between restoring and saving, so that both the object and the store point to a
        // folder of the test's own.
        XPref_General::instance()->setTempPath(m_dir.filePath(QStringLiteral("temp")));
        XPref_General::instance()->save();
        XPref_Task::instance()->restoreDefaults();
        XPref_Task::instance()->save();
        XPref_Network::instance()->restoreDefaults();
        XPref_Network::instance()->save();
        XPref_VideoWebSite::instance()->load();
        m_opener.opened.clear();
    }

    void tabOpened_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("current");
        // A stored value of -1 means the row writes no index, and the dialog has to open on its
        // first tab by itself.
        QTest::newRow("nothing stored") << QString() << -1 << 5 << "generalTab";
        QTest::newRow("proxy") << QString() << 2 << 5 << "proxyTab";
        QTest::newRow("others, all sites") << QString() << 4 << 5 << "OthersTab";
        // The one-site edition has one tab less, so "OthersTab" stands at index 3 here and at
        // index 4 in the row above.
        QTest::newRow("others, one site") << "clipfetch_youtube" << 3 << 4 << "OthersTab";
    }
    void tabOpened()
    {
        QFETCH(QString, codename);
        QFETCH(int, stored);
        QFETCH(int, tabs);
        QFETCH(QString, current);
        // The edition and the stored tab have to be set before the dialog is built, because the
        // tabs are checked as the constructor leaves them.
        if (!codename.isEmpty())
            switchEdition(codename);
        if (stored >= 0)
            setSettingTabIndex(stored);
        XPreferenceDialog d(nullptr);
        auto* tab = find<QTabWidget>(d, "tabWidget");
        QCOMPARE(tab->count(), tabs);
        QCOMPARE(tab->currentWidget()->objectName(), current);
        // Filling the fields from the settings must not count as an edit.
        QVERIFY(!applyEnabled(d));
        QVERIFY(find<QPushButton>(d, "btnOk")->isDefault());
        // Cancel keeps the tab for the next opening and saves nothing.
        find<QCheckBox>(d, "chkAutoHide")->setChecked(true);
        find<QPushButton>(d, "btnCancel")->click();
        QCOMPARE(settingTabIndex(), tab->currentIndex());
        // Reading the store again makes the next check cover both places: the ticked box reached
        // neither the object nor the file.
        XPref_General::instance()->load();
        QVERIFY(!XPref_General::instance()->autoHide());
    }

    void generalRoundTrip()
    {
        QSignalSpy spy(XPref_General::instance(), &XPref_General::dataChanged);
        XPreferenceDialog d(nullptr);
        const QString temp = m_dir.filePath(QStringLiteral("other temp"));
        find<QCheckBox>(d, "chkAutoHide")->setChecked(true);
        find<QCheckBox>(d, "chkAutoTask")->setChecked(false);
        find<QCheckBox>(d, "chkShowToolTipWindow")->setChecked(false);
        find<QCheckBox>(d, "chkAutoDelTempfile")->setChecked(true);
        find<QComboBox>(d, "cmbAutoUpdatePeriod")->setCurrentIndex(2);
        find<QLineEdit>(d, "leTempPath")->setText(temp);
        // Edits stay in the widgets; before Apply the settings have not been told about any of
        // them.
        QVERIFY(spy.isEmpty());
        find<QCheckBox>(d, "chkShowDropZone")->setChecked(false);
        QVERIFY(applyEnabled(d));
        apply(d);
        QVERIFY(!applyEnabled(d));
        // Seven fields are changed, but only the drop zone is announced by the general settings.
        // The signal carries the kind of change and the new value.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<XPref_General::DATA_CHANGED>(), XPref_General::ShowDropZoneChanged);
        QCOMPARE(spy.at(0).at(1).toBool(), false);

        XPref_General* pref = XPref_General::instance();
        // The defaults overwrite the object first. Without that, values left in memory would pass
        // the checks even if Apply had saved nothing.
        pref->restoreDefaults();
        pref->load();
        QVERIFY(pref->autoHide());
        QVERIFY(!pref->autoTask());
        QVERIFY(!pref->showTipWindow());
        QVERIFY(pref->autoDelTemp());
        QVERIFY(!pref->showDropZone());
        QCOMPARE(pref->autoUpdatePeriod(), 2);
        QCOMPARE(pref->tempPath(), temp);
    }

    void checkingBackLeavesApplyDisabled()
    {
        XPreferenceDialog d(nullptr);
        auto* box = find<QCheckBox>(d, "chkAutoHide");
        box->setChecked(true);
        QVERIFY(applyEnabled(d));
        QVERIFY(find<QPushButton>(d, "btnApply")->isDefault());
        // Apply follows a comparison with the stored values, not a mark that something was
        // touched, so undoing the edit turns it off again.
        box->setChecked(false);
        QVERIFY(!applyEnabled(d));
        find<QLineEdit>(d, "leProxyPort")->setText(QStringLiteral("8080"));
        // The proxy fields count only while a proxy is chosen.
        QVERIFY(!applyEnabled(d));
    }

    void invalidTempFolderKeepsStored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("relative") << "temp/files";
        QTest::newRow("empty") << "";
        // Absolute, but not in its shortest form: without the ".." and the double slash it would
        // be "/tmp/x". Such a path is refused, not tidied up.
        QTest::newRow("unclean") << "/tmp/../tmp//x";
    }
    void invalidTempFolderKeepsStored()
    {
        QFETCH(QString, typed);
        const QString stored = XPref_General::instance()->tempPath();
        XPreferenceDialog d(nullptr);
        // A second, valid edit, there to show that the refused folder does not stop the other
        // fields from being saved.
        find<QCheckBox>(d, "chkAutoHide")->setChecked(true);
        find<QLineEdit>(d, "leTempPath")->setText(typed);
        find<QPushButton>(d, "btnOk")->click();
        // The refusal does not hold the dialog open: Ok still closes it as accepted, after one
        // warning.
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(OxMessageBox::shown().size(), 1);
        QCOMPARE(OxMessageBox::shown().at(0).text, QStringLiteral("Invalid folder.      "));
        QCOMPARE(OxMessageBox::shown().at(0).title, OxPref::instance()->product_name());
        QCOMPARE(OxMessageBox::shown().at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The edit falls back to the stored folder, so the widget and the settings agree again.
        QCOMPARE(find<QLineEdit>(d, "leTempPath")->text(), stored);
        XPref_General::instance()->load();
        QCOMPARE(XPref_General::instance()->tempPath(), stored);
        // The rest of the save went on.
        QVERIFY(XPref_General::instance()->autoHide());
    }

    void taskRoundTrip_data()
    {
        QTest::addColumn<bool>("limit");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("cacheIndex");
        QTest::addColumn<int>("storedSpeed");
        QTest::addColumn<int>("storedCache");
        // The items stand for sizes: index 4 saves 4096 and index 0, in the next row, saves 256.
        QTest::newRow("limit and 4096") << true << 250 << 4 << 250 << 4096;
        // With the limit off, the 250 in the spin box is not saved; -1 is stored in its place and
        // means no limit.
        QTest::newRow("no limit and 256") << false << 250 << 0 << -1 << 256;
        // Without a selected item there is no size to save, so the settings receive 0.
        QTest::newRow("no cache item") << false << 128 << -1 << -1 << 0;
    }
    void taskRoundTrip()
    {
        QFETCH(bool, limit);
        QFETCH(int, speed);
        QFETCH(int, cacheIndex);
        QFETCH(int, storedSpeed);
        QFETCH(int, storedCache);
        XPref_Task* pref = XPref_Task::instance();
        QSignalSpy spy(pref, &XPref_Task::dataChanged);
        XPreferenceDialog d(nullptr);
        const QString save = m_dir.filePath(QStringLiteral("videos"));
        find<QLineEdit>(d, "saveAsLineEdit")->setText(save);
        find<QRadioButton>(d, "rbTaskManualStart")->setChecked(true);
        find<QSpinBox>(d, "spMaxDownloadNum")->setValue(7);
        find<QCheckBox>(d, "chkGlobalSpeed")->setChecked(limit);
        find<QSpinBox>(d, "spGlobalSpeed")->setValue(speed);
        find<QComboBox>(d, "cmbCacheSize")->setCurrentIndex(cacheIndex);
        find<QSpinBox>(d, "spMaxConvertNum")->setValue(4);
        find<QComboBox>(d, "cmbTaskPriorLevel")->setCurrentIndex(3);
        apply(d);
        // With no cache item selected the state of Apply is left out of the check; the test on a
        // size without an item deals with that case.
        if (cacheIndex >= 0)
            QVERIFY(!applyEnabled(d));
        QCOMPARE(pref->cacheSize(), storedCache);

        // One Apply can send several signals, and their order is of no interest here, so only the
        // kinds are collected.
        QList<XPref_Task::DATA_CHANGED> what;
        for (const QList<QVariant>& args : spy)
            what << args.at(0).value<XPref_Task::DATA_CHANGED>();
        QVERIFY(what.contains(XPref_Task::SavePathChanged));
        QVERIFY(what.contains(XPref_Task::MaxDownloadNumChanged));
        QVERIFY(what.contains(XPref_Task::MaxConvertNumChanged));
        // The speed starts at its default. In the rows without a limit it is saved as -1, and no
        // change of speed is to be announced.
        QCOMPARE(what.contains(XPref_Task::GlobalSpeedChanged), limit);

        pref->restoreDefaults();
        pref->load();
        QCOMPARE(pref->savePath(), save);
        QCOMPARE(pref->startedFlag(), 1);
        QCOMPARE(pref->maxDownloadNum(), 7);
        QCOMPARE(pref->globalSpeed(), storedSpeed);
        // A stored 0 does not come back as 0 but as the default size, which the second dialog
        // below shows as item 3. Only a usable size can therefore be compared.
        if (storedCache > 0)
            QCOMPARE(pref->cacheSize(), storedCache);
        QCOMPARE(pref->maxConvertNum(), 4);
        QCOMPARE(pref->convertPriorLevel(), 3);

        // A second dialog shows what was stored.
        XPreferenceDialog again(nullptr);
        QCOMPARE(find<QCheckBox>(again, "chkGlobalSpeed")->isChecked(), limit);
        // The settings read an unusable stored size back as the default.
        QCOMPARE(find<QComboBox>(again, "cmbCacheSize")->currentIndex(), cacheIndex >= 0 ? cacheIndex : 3);
        QVERIFY(find<QRadioButton>(again, "rbTaskManualStart")->isChecked());
    }

    void cacheSizeWithoutItemSelectsNone()
    {
        // No item stands for 3000, so the box has to show no selection and not a neighbouring
        // size. The value is only set in memory, which is where the dialog takes it from.
        XPref_Task::instance()->setCacheSize(3000);
        XPreferenceDialog d(nullptr);
        QCOMPARE(find<QComboBox>(d, "cmbCacheSize")->currentIndex(), -1);
        QVERIFY(find<QWidget>(d, "NoteLabel")->isHidden());
        // Two toggles leave the check box as it was but make the dialog compare its fields again.
        // Apply then turns on because an empty cache selection differs from 3000, not because of
        // the check box.
        find<QCheckBox>(d, "chkAutoHide")->toggle();
        find<QCheckBox>(d, "chkAutoHide")->toggle();
        QVERIFY(applyEnabled(d));
        apply(d);
        QCOMPARE(XPref_Task::instance()->cacheSize(), 0);
    }

    void proxyRoundTrip_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<bool>("socks");
        QTest::addColumn<QString>("expected");
        // Starts from a stored type, so that choosing the direct connection has something to
        // clear. The other two rows start from none, so all three change the type.
        QTest::newRow("direct") << "http" << false << false << "";
        QTest::newRow("http") << "" << true << false << "http";
        QTest::newRow("socks5") << "" << true << true << "socks5";
    }
    void proxyRoundTrip()
    {
        QFETCH(QString, stored);
        QFETCH(bool, custom);
        QFETCH(bool, socks);
        QFETCH(QString, expected);
        XPref_Network* pref = XPref_Network::instance();
        // Saved as well as set, so that object and store agree before the dialog opens and the spy
        // counts only what Apply does.
        pref->setProxyType(stored);
        pref->save();
        QSignalSpy spy(pref, &XPref_Network::dataChanged);
        XPreferenceDialog d(nullptr);
        find<QRadioButton>(d, custom ? "rbUserCustomProxy" : "rbNetDirection")->setChecked(true);
        // Set even for the direct connection, where the expected type stays empty: the choice
        // between HTTP and SOCKS5 counts only for a custom proxy.
        find<QRadioButton>(d, socks ? "rbProxySocks5" : "rbProxyHttp")->setChecked(true);
        // Stored whichever connection is chosen.
        find<QLineEdit>(d, "leProxyAddress")->setText(QStringLiteral("proxy.local"));
        find<QLineEdit>(d, "leProxyPort")->setText(QStringLiteral("3128"));
        find<QLineEdit>(d, "leProxyUser")->setText(QStringLiteral("anna"));
        find<QLineEdit>(d, "leProxyPassword")->setText(QStringLiteral("s3cret"));
        QVERIFY(applyEnabled(d));
        apply(d);
        // Type, address, port, user and password are saved together and announced by one signal.
        QCOMPARE(spy.size(), 1);
        QVERIFY(!applyEnabled(d));
        QCOMPARE(pref->proxyType(), expected);
        // Clears the values from memory, so the password compared below has to be read back from
        // its stored form.
        pref->restoreDefaults();
        pref->load();
        QCOMPARE(pref->proxyType(), expected);
        QCOMPARE(pref->proxyHost(), QStringLiteral("proxy.local"));
        QCOMPARE(pref->proxyPort(), QStringLiteral("3128"));
        QCOMPARE(pref->proxyUser(), QStringLiteral("anna"));
        QCOMPARE(pref->proxyPassword(), QStringLiteral("s3cret"));
        // The password never reaches the store in the clear.
        QVERIFY(!storeText().contains("s3cret"));
        // Saving again without a change tells nobody.
        apply(d);
        // Apply has been off since the first save, and click() does nothing on a disabled button,
        // so the count stays at one.
        QCOMPARE(spy.size(), 1);
    }

    void unknownProxyTypeShowsHttp()
    {
        // Neither empty nor one of the two types the dialog offers. It is shown as a custom HTTP
        // proxy, so the user sees that a proxy is set.
        XPref_Network::instance()->setProxyType(QStringLiteral("ftp"));
        XPref_Network::instance()->save();
        XPreferenceDialog d(nullptr);
        QVERIFY(find<QRadioButton>(d, "rbUserCustomProxy")->isChecked());
        QVERIFY(find<QRadioButton>(d, "rbProxyHttp")->isChecked());
        QVERIFY(find<QWidget>(d, "frCustomProxySet")->isEnabled());
        // Brings about a new comparison without a lasting edit: Apply turns on because the dialog
        // shows "http" where "ftp" is stored.
        find<QCheckBox>(d, "chkAutoHide")->toggle();
        find<QCheckBox>(d, "chkAutoHide")->toggle();
        QVERIFY(applyEnabled(d));
        apply(d);
        // Applying replaces the unknown type by the one shown.
        QCOMPARE(XPref_Network::instance()->proxyType(), QStringLiteral("http"));
    }

    void proxyEditsRefuseBadText()
    {
        XPreferenceDialog d(nullptr);
        auto* address = find<QLineEdit>(d, "leProxyAddress");
        auto* port = find<QLineEdit>(d, "leProxyPort");
        // The custom proxy is chosen first, so that its fields are on when the keys are sent to
        // them.
        find<QRadioButton>(d, "rbUserCustomProxy")->setChecked(true);
        address->clear();
        // Real key presses are needed, because setText() goes past a validator. The space and the
        // semicolon are dropped, so "a b;c.d-e_f" becomes "abc.d-e_f"; letters, dot, hyphen and
        // underscore pass.
        QTest::keyClicks(address, QStringLiteral("a b;c.d-e_f"));
        QCOMPARE(address->text(), QStringLiteral("abc.d-e_f"));
        port->clear();
        // Only the letter is refused and the typing goes on after it, which leaves "80".
        QTest::keyClicks(port, QStringLiteral("8x0"));
        QCOMPARE(port->text(), QStringLiteral("80"));
        QCOMPARE(address->maxLength(), 20);
    }

    void restoreDefaultsShowsButKeepsStored()
    {
        XPref_Task* task = XPref_Task::instance();
        // Each of the three pages gets a stored value that is not its default, so a reset that
        // only changes the widgets can be told from one that also writes.
        task->setMaxDownloadNum(9);
        task->save();
        XPref_Network::instance()->setProxyType(QStringLiteral("socks5"));
        XPref_Network::instance()->save();
        XPref_General::instance()->setAutoHide(true);
        XPref_General::instance()->save();
        XPreferenceDialog d(nullptr);
        auto* format = find<QComboBox>(d, "formatComboBox");
        const int profiles = format->count();
        QVERIFY(profiles > 0);
        find<QPushButton>(d, "btnResetTaskTab")->click();
        // The second reset must not add the profiles to the list again; the count below is
        // compared with the one from before the first.
        find<QPushButton>(d, "btnResetTaskTab")->click();
        QCOMPARE(format->count(), profiles);
        QCOMPARE(find<QSpinBox>(d, "spMaxDownloadNum")->value(), 3);
        find<QPushButton>(d, "btnResetNetworkTab")->click();
        QVERIFY(find<QRadioButton>(d, "rbNetDirection")->isChecked());
        find<QPushButton>(d, "btnResetGeneralTab")->click();
        QVERIFY(!find<QCheckBox>(d, "chkAutoHide")->isChecked());
        QVERIFY(applyEnabled(d));
        // The dialog shows 3 by now while the settings still hold 9: the reset buttons fill the
        // widgets, and Apply alone writes.
        QCOMPARE(task->maxDownloadNum(), 9);
        QCOMPARE(XPref_Network::instance()->proxyType(), QStringLiteral("socks5"));
        QVERIFY(XPref_General::instance()->autoHide());
        apply(d);
        QCOMPARE(task->maxDownloadNum(), 3);
        QCOMPARE(XPref_Network::instance()->proxyType(), QString());
        QVERIFY(!XPref_General::instance()->autoHide());
    }

    void loginAccountSaved()
    {
        // The address of a site that needs an account turns the login on, and has to be set before
        // the dialog is built.
        setLastMiniBrowserUrl(QStringLiteral("http://video.example.jp/"));
        QVERIFY(EditionFlags::siteLogin());
        XPref_VideoWebSite* pref = XPref_VideoWebSite::instance();
        QSignalSpy spy(pref, &XPref_VideoWebSite::dataChanged);
        XPreferenceDialog d(nullptr);
        QVERIFY(!find<QWidget>(d, "NoteLabel")->isHidden());
        QCOMPARE(find<QComboBox>(d, "urlComboBox")->count(), pref->urls().size());
        auto* user = find<QLineEdit>(d, "userNameLineEdit");
        // Types something else and then the stored name again. The field ends where it began, but
        // it has been edited.
        user->setText(QStringLiteral("x"));
        user->setText(pref->user(0));
        // The login edits enable Apply even when back to the stored value.
        QVERIFY(applyEnabled(d));
        apply(d);
        // Apply was on, yet user and password equal the stored ones, so nothing is announced.
        QVERIFY(spy.isEmpty());
        user->setText(QStringLiteral("taro"));
        find<QLineEdit>(d, "passwordLineEdit")->setText(QStringLiteral("pa55"));
        apply(d);
        QCOMPARE(spy.size(), 1);
        // The signal carries the index of the site whose account changed, here the first in the
        // list.
        QCOMPARE(spy.at(0).at(0).toInt(), 0);
        pref->load();
        QCOMPARE(pref->user(0), QStringLiteral("taro"));
        QCOMPARE(pref->password(0), QStringLiteral("pa55"));
        // The password can be read back through the settings, but its plain text must not stand in
        // the store's file.
        QVERIFY(!storeText().contains("pa55"));
    }

    // The edition for all sites keeps the tab, but nothing typed there would
    // be kept: the fields say so by being off, and the label tells why.
    void loginTabWithoutSiteLogin_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("login");
        QTest::newRow("no site needs an account") << QString() << false;
        QTest::newRow("a site that needs one") << QStringLiteral("http://video.example.jp/") << true;
    }
    void loginTabWithoutSiteLogin()
    {
        QFETCH(QString, page);
        QFETCH(bool, login);
        setLastMiniBrowserUrl(page);
        // A condition for both rows: the tab at index 3 is present whether or not a login is
        // possible, and only its fields and label differ.
        QVERIFY(EditionFlags::allSites());
        QCOMPARE(EditionFlags::siteLogin(), login);
        XPreferenceDialog d(nullptr);
        auto* tabs = find<QTabWidget>(d, "tabWidget");
        QCOMPARE(tabs->indexOf(find<QWidget>(d, "videoWebTab")), 3);
        QCOMPARE(find<QLineEdit>(d, "userNameLineEdit")->isEnabled(), login);
        QCOMPARE(find<QLineEdit>(d, "passwordLineEdit")->isEnabled(), login);
        QCOMPARE(find<QLabel>(d, "descLabel")->text(),
                 login ? QStringLiteral("Please enter the website login information:")
                       : QStringLiteral("No site needs an account in this edition."));
    }

    void powerOptionEnablesApply()
    {
        XPreferenceDialog d(nullptr);
        auto* power = find<OxPowerOptionWidget>(d, "powerOptionWidget");
        auto* box = power->findChild<QCheckBox*>();
        QVERIFY(box);
        // Two toggles end at the stored state, yet Apply has to be on: this widget counts as
        // edited once touched, like the login fields and unlike the plain check boxes.
        box->toggle();
        box->toggle();
        QVERIFY(applyEnabled(d));
        // The toggles leave the box in its first state, which the test does not assume, so the
        // value to be saved is set outright.
        box->setChecked(false);
        apply(d);
        QVERIFY(!OxPowerOptionWidget::storedOption());
        // The reset shows the option as on, but the stored one stays off because Apply is not
        // pressed.
        find<QPushButton>(d, "btnResetOthersTab")->click();
        QVERIFY(power->isChecked());
        QVERIFY(!OxPowerOptionWidget::storedOption());
    }

    void autoRunEntryComesAndGoes()
    {
        const QString name = OxPref::instance()->product_name();
        const QString user = Autostart::entryPath(Autostart::userFolder(), name);
        const QString system = Autostart::entryPath(Autostart::systemFolder(), name);
        // Guards the machine the test runs on: if the all-users folder lay outside the test's
        // root, the Apply below would write there.
        QVERIFY2(system.startsWith(qEnvironmentVariable("CLIPFETCH_TEST_ROOT")), qPrintable(system));
        {
            // The dialog lives in its own block, so it is gone before the files are looked at and
            // the next one starts from the settings as they are then.
            XPreferenceDialog d(nullptr);
            find<QCheckBox>(d, "chkAutoRun")->setChecked(true);
            apply(d);
        }
        QVERIFY(XPref_General::instance()->autoRun());
        QVERIFY(Autostart::isInstalled(user));
        QVERIFY(Autostart::isInstalled(system));
        // This object is opened again further down, for writing and for reading, and is therefore
        // closed after each use.
        QFile f(user);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The entry has to name the running program, or the desktop would start something else at
        // login.
        QVERIFY(f.readAll().contains(QCoreApplication::applicationFilePath().toUtf8()));
        f.close();

        // An entry already there is left as it is.
        QVERIFY(Autostart::remove(user));
        // Removing the entry need not leave its folder in place, and opening a file for writing
        // does not make folders.
        QVERIFY(QDir().mkpath(Autostart::userFolder()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nName=Mine\n");
        f.close();
        // The setting is still on from the first dialog. Turned off here, ticking the box is a
        // change again, so Apply is on and does its work while an entry already lies there.
        XPref_General::instance()->setAutoRun(false);
        {
            XPreferenceDialog d(nullptr);
            find<QCheckBox>(d, "chkAutoRun")->setChecked(true);
            apply(d);
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The whole content is compared, so even an entry rewritten with the same name would be
        // noticed.
        QCOMPARE(f.readAll(), QByteArray("[Desktop Entry]\nName=Mine\n"));
        f.close();

        {
            XPreferenceDialog d(nullptr);
            find<QCheckBox>(d, "chkAutoRun")->setChecked(false);
            // Turning the option off removes the entries in both folders, including the one in the
            // user's folder that the dialog did not write.
            apply(d);
        }
        QVERIFY(!XPref_General::instance()->autoRun());
        QVERIFY(!Autostart::isInstalled(user));
        QVERIFY(!Autostart::isInstalled(system));
    }

    void openFolders()
    {
        XPreferenceDialog d(nullptr);
        const QString temp = m_dir.filePath(QStringLiteral("made/on/demand"));
        find<QLineEdit>(d, "leTempPath")->setText(temp);
        auto* open = find<QPushButton>(d, "btnOpenTempFolder");
        open->click();
        open->click();
        open->click();
        // The temporary folder is opened with a delay: right after three quick clicks nothing has
        // been asked of the desktop yet.
        QVERIFY(m_opener.opened.isEmpty());
        QTRY_COMPARE(m_opener.opened.size(), 1);
        // The first request has arrived by now. Waiting on gives requests from the other two
        // clicks time to show up before the count is taken again.
        QTest::qWait(600);
        QCOMPARE(m_opener.opened.size(), 1);
        QCOMPARE(m_opener.opened.at(0), QUrl::fromLocalFile(temp));
        QVERIFY(QFileInfo(temp).isDir());

        // A folder that cannot be made below a plain file.
        QFile plain(m_dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Below a plain file no folder can be made, so this path fails whatever rights the user
        // has.
        find<QLineEdit>(d, "saveAsLineEdit")->setText(plain.fileName() + QStringLiteral("/sub"));
        find<QPushButton>(d, "openPushButton")->click();
        // Still the one request from the temporary folder. The failure of this button is checked
        // without waiting, so it has to report at once.
        QCOMPARE(m_opener.opened.size(), 1);
        QCOMPARE(OxMessageBox::shown().size(), 1);
        QCOMPARE(OxMessageBox::shown().at(0).text, QStringLiteral("Invalid folder. Please select another.      "));
    }

    // No program on the desktop opens folders: the folder is there, and the
    // message says so; only a folder that cannot be had is invalid.
    void openWithoutAFolderProgram_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("exists");
        // The wording for a folder that cannot be had, which differs between the two buttons. The
        // six spaces at the end are left out here and added in the comparison.
        QTest::addColumn<QString>("invalid");
        QTest::newRow("temporary folder") << "btnOpenTempFolder" << "leTempPath" << true << "Invalid folder.";
        QTest::newRow("save folder") << "openPushButton" << "saveAsLineEdit" << true
                                     << "Invalid folder. Please select another.";
        QTest::newRow("save folder below a file") << "openPushButton" << "saveAsLineEdit" << false
                                                  << "Invalid folder. Please select another.";
    }
    void openWithoutAFolderProgram()
    {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(bool, exists);
        QFETCH(QString, invalid);
        // From here on, folder requests go to the platform, and the test relies on no program
        // there taking them.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // The guard hands the folders back on every way out, including the early return of a
        // failed check, so the tests that follow still find their recorder.
        const auto handBack = qScopeGuard([this] { QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open"); });
        QFile plain(m_dir.filePath(QStringLiteral("a file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString folder = exists ? m_dir.filePath(QStringLiteral("there")) : plain.fileName() + QStringLiteral("/sub");
        // The folder is made only in the rows that want it to exist; in the other row the first
        // half is already true and mkpath() is not called.
        QVERIFY(!exists || QDir().mkpath(folder));
        XPreferenceDialog d(nullptr);
        d.findChild<QLineEdit*>(edit)->setText(QDir::toNativeSeparators(folder));
        d.findChild<QPushButton*>(button)->click();
        // Waits for the box because the temporary folder's button acts with a delay; for the save
        // folder's button the first look is enough.
        QTRY_COMPARE(OxMessageBox::shown().size(), 1);
        const QString expected = exists ? QStringLiteral("No program could open the folder %1.").arg(QDir::toNativeSeparators(folder))
                                        : invalid;
        QCOMPARE(OxMessageBox::shown().at(0).text, expected + QStringLiteral("      "));
    }

    void folderPickers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("choose");
        QTest::newRow("temporary folder") << "btnSelectTempPath" << "leTempPath" << true;
        QTest::newRow("save folder") << "browsePushButton" << "saveAsLineEdit" << true;
        QTest::newRow("cancelled") << "browsePushButton" << "saveAsLineEdit" << false;
    }
    void folderPickers()
    {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(bool, choose);
        const QString chosen = m_dir.filePath(QStringLiteral("picked"));
        QVERIFY(QDir().mkpath(chosen));
        // Cleared so that the check at the end can tell a remembered choice from none at all.
        setSelectedSavePath(QString());
        XPreferenceDialog d(nullptr);
        auto* line = d.findChild<QLineEdit*>(edit);
        const QString before = line->text();
        QString title;
        // Armed before the click, which returns only when the picker has closed. The timer
        // therefore fires in the picker's own event loop, while the locals it refers to are still
        // alive.
        QTimer::singleShot(0, [&]() {
            auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!picker)
                return;
            title = picker->windowTitle();
            if (!choose) {
                picker->reject();
                return;
            }
            picker->setDirectory(chosen);
            picker->selectFile(chosen);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(picker, "accept");
        });
        d.findChild<QPushButton*>(button)->click();
        QCOMPARE(title, QStringLiteral("Please choose the destination:"));
        QCOMPARE(line->text(), choose ? chosen : before);
        // Both buttons remember the folder in the same place, and a cancelled picker leaves it
        // empty.
        QCOMPARE(selectedSavePath(), choose ? chosen : QString());
        // A folder that was picked counts as an edit like a typed one, while cancelling leaves
        // nothing to apply.
        QCOMPARE(applyEnabled(d), choose);
    }

    void cleanup()
    {
        // Some tests switch the edition or set a site address. Both are undone here as well as in
        // init(), so nothing of them is left after the last test either.
        OxConfig::reload();
        EditionFlags::reload();
        setLastMiniBrowserUrl(QString());
    }

private:
    // One folder for the whole run, removed together with this object. Files made in one test are
    // still there in the next, so the tests use different names.
    QTemporaryDir m_dir;
    FolderOpener m_opener;
};

// Makes the QApplication the dialog needs and runs the private slots. The moc file has to follow,
// since the Q_OBJECT classes are declared in this source file.
QTEST_MAIN(TestPreferenceDialog)
#include "tst_preferencedialog.moc"
