/*
 * Shows the stored settings in tabs, tracks whether they have been edited and writes them back.
 * The constructor fills the controls from the preference objects first and connects the change
 * signals afterwards, so that filling does not count as an edit. From then on an edit of a
 * general, task or network control compares all three groups with the stored values to switch
 * Apply, while login and power changes simply enable it. OK and Apply both go through
 * acceptSave(); the reset buttons of those three groups show the defaults without storing them
 * until one of the two is pressed.
 */
#include "XPreferenceDialog.h"

#include "Autostart.h"
#include "EditionFlags.h"
#include "FolderOpener.h"
#include "OxComboFit.h"
#include "Ox.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "OxWidgetHelper.h"
#include "SharedHelpers.h"
#include "TaskIntake.h"
#include "XPrefUiState.h"
#include "XPref_General.h"
#include "XPref_Network.h"
#include "XPref_Task.h"
#include "XPref_VideoWebSite.h"
#include "XProfileModel.h"
#include "XUrlCapture.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIntValidator>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QUrl>

namespace {
QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// The cursor goes to the front so that a long path shows its beginning.
void showPath(QLineEdit* edit, const QString& path)
{
    edit->setText(path);
    edit->setCursorPosition(0);
}

// findData() gives -1 for a value that is not in the list, which leaves the box with no selection;
// saveTask() allows for that with the cache size.
void selectByData(QComboBox* combo, int value)
{
    combo->setCurrentIndex(combo->findData(value, Qt::UserRole, Qt::MatchExactly));
}
}

XPreferenceDialog::XPreferenceDialog(QWidget* parent, Qt::WindowFlags flags)
    : OxDialog(parent, flags)
{
    ui.setupUi(this);
    widgetHelper()->setAllWindowTitle(tr("Settings"));
    ui.tabWidget->setCurrentIndex(0);
    fillComboBoxes();
    loadGeneral();
    loadTask();
    loadNetwork();
    loadLogin();
    setupOthers();
    connectControls();
    ui.btnApply->setEnabled(false);
    // The remembered tab may not exist here, since loadLogin() can have removed one; anything out
    // of range falls back to the first tab. This has to come after the load calls for that reason.
    const int tab = settingTabIndex();
    ui.tabWidget->setCurrentIndex(tab >= 0 && tab < ui.tabWidget->count() ? tab : 0);
    ui.btnOk->setDefault(true);
    ui.btnOk->setFocus(Qt::OtherFocusReason);
    m_openTimer = new QTimer(this);
    m_openTimer->setInterval(500);
    connect(m_openTimer, &QTimer::timeout, this, &XPreferenceDialog::ShowFinder);
}

void XPreferenceDialog::fillComboBoxes()
{
    // Each size is both label and data. loadTask() selects by data, so a stored 2048 finds index
    // 3, the same entry preselected below.
    for (int size : {256, 512, 1024, 2048, 4096, 8192})
        ui.cmbCacheSize->addItem(QString::number(size), size);
    ui.cmbCacheSize->setCurrentIndex(3);
    // The period is loaded, compared and saved as the index, so the order of these entries is part
    // of the stored format.
    ui.cmbAutoUpdatePeriod->addItem(tr("Every Day"), 0);
    ui.cmbAutoUpdatePeriod->addItem(tr("Every Week"), 1);
    ui.cmbAutoUpdatePeriod->addItem(tr("Every Month"), 2);
    // Here the data equals the index. loadTask() selects by data but taskDiffers() and saveTask()
    // use the index, so the two must stay the same when a level is added.
    ui.cmbTaskPriorLevel->addItem(tr("Idle"), 0);
    ui.cmbTaskPriorLevel->addItem(tr("Normal"), 1);
    ui.cmbTaskPriorLevel->addItem(tr("High"), 2);
    ui.cmbTaskPriorLevel->addItem(tr("Real Time"), 3);
}

void XPreferenceDialog::loadGeneral()
{
    const XPref_General* pref = XPref_General::instance();
    if (EditionFlags::downloadOnly())
        ui.groupBox_2->hide();
    ui.chkAutoRun->setChecked(pref->autoRun());
    ui.chkAutoHide->setChecked(pref->autoHide());
    ui.chkAutoTask->setChecked(pref->autoTask());
    ui.chkShowDropZone->setChecked(pref->showDropZone());
    ui.chkShowToolTipWindow->setChecked(pref->showTipWindow());
    showPath(ui.leTempPath, native(pref->tempPath()));
    ui.chkAutoDelTempfile->setChecked(pref->autoDelTemp());
    ui.chkAutoUpdate->setChecked(pref->autoUpdate());
    ui.cmbAutoUpdatePeriod->setCurrentIndex(pref->autoUpdatePeriod());
    ui.cmbAutoUpdatePeriod->setEnabled(pref->autoUpdate());
    // A focused auto-default button takes over the Enter key; switched off here, Enter stays with
    // the dialog's default button.
    ui.btnSelectTempPath->setAutoDefault(false);
    ui.btnOpenTempFolder->setAutoDefault(false);
    ui.btnResetGeneralTab->setAutoDefault(false);
}

void XPreferenceDialog::loadTask()
{
    const XPref_Task* pref = XPref_Task::instance();
    if (EditionFlags::downloadOnly()) {
        ui.label_format->hide();
        ui.formatComboBox->hide();
        ui.groupBox_Convert->hide();
    }
    showPath(ui.saveAsLineEdit, pref->savePath());
    ui.formatComboBox->clear();
    XProfileModel::instance()->fillComboBox(ui.formatComboBox, false);
    for (QComboBox* combo : findChildren<QComboBox*>())
        OxComboFit::widenPopup(combo);
    if (pref->startedFlag() == 0)
        ui.rbTaskAutoStart->setChecked(true);
    else
        ui.rbTaskManualStart->setChecked(true);
    ui.spMaxDownloadNum->setValue(pref->maxDownloadNum());
    // Without a limit the spin box shows 128 as a starting value only; saveTask() writes -1 as
    // long as the box is unticked.
    const bool limited = pref->globalSpeed() > 0;
    ui.chkGlobalSpeed->setChecked(limited);
    ui.spGlobalSpeed->setValue(limited ? pref->globalSpeed() : 128);
    selectByData(ui.cmbCacheSize, pref->cacheSize());
    selectByData(ui.cmbTaskPriorLevel, pref->convertPriorLevel());
    ui.spMaxConvertNum->setValue(pref->maxConvertNum());
    if (!EditionFlags::siteLogin())
        ui.NoteLabel->hide();
}

// Runs again after a reset, so the validators and the button group are created only when not there
// yet.
void XPreferenceDialog::loadNetwork()
{
    const XPref_Network* pref = XPref_Network::instance();
    ui.frCustomProxySet->setEnabled(false);
    if (!ui.leProxyPort->validator())
        ui.leProxyPort->setValidator(new QIntValidator(this));
    // Colons and slashes are refused, so neither a scheme nor a port can be typed into the
    // address. setText() is not held to the validator, so a stored value appears as it is.
    if (!ui.leProxyAddress->validator())
        ui.leProxyAddress->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9._\\-]*")), this));
    ui.rbProxyHttp->setAutoExclusive(true);
    ui.rbProxySocks5->setAutoExclusive(true);
    const QString type = pref->proxyType();
    // An empty type stands for a direct connection. HTTP is still preselected, so a switch to a
    // custom proxy starts with a kind chosen.
    if (type.isEmpty()) {
        ui.rbNetDirection->setChecked(true);
        ui.rbProxyHttp->setChecked(true);
    } else {
        ui.rbUserCustomProxy->setChecked(true);
        ui.frCustomProxySet->setEnabled(true);
        if (type == QLatin1String("http"))
            ui.rbProxyHttp->setChecked(true);
        else if (type == QLatin1String("socks5"))
            ui.rbProxySocks5->setChecked(true);
    }
    ui.leProxyAddress->setText(pref->proxyHost());
    ui.leProxyPort->setText(pref->proxyPort());
    ui.leProxyUser->setText(pref->proxyUser());
    ui.leProxyPassword->setText(pref->proxyPassword());
    // Radio buttons exclude each other by themselves only under the same parent; the group ties
    // these two together wherever the form places them. It is looked up by name, so a second load
    // does not add another.
    if (!findChild<QButtonGroup*>(QStringLiteral("connectionGroup"))) {
        auto* group = new QButtonGroup(this);
        group->setObjectName(QStringLiteral("connectionGroup"));
        group->setExclusive(true);
        group->addButton(ui.rbNetDirection);
        group->addButton(ui.rbUserCustomProxy);
    }
}

// Only the account at index 0 is shown and edited. The texts are set before their signals are
// connected, so filling them does not enable Apply. Since the connections are made here, this must
// run once only, unlike the other load methods.
void XPreferenceDialog::loadLogin()
{
    if (EditionFlags::siteLogin()) {
        const XPref_VideoWebSite* pref = XPref_VideoWebSite::instance();
        for (const QString& url : pref->urls())
            ui.urlComboBox->addItem(url);
        ui.userNameLineEdit->setText(pref->user(0));
        ui.passwordLineEdit->setText(pref->password(0));
        connect(ui.userNameLineEdit, &QLineEdit::textChanged, this, &XPreferenceDialog::on_videoWebSiteChanged);
        connect(ui.passwordLineEdit, &QLineEdit::textChanged, this, &XPreferenceDialog::on_videoWebSiteChanged);
    } else if (EditionFlags::allSites()) {
        // The tab stays, but nothing typed into it would be kept.
        ui.descLabel->setText(tr("No site needs an account in this edition."));
        ui.userNameLineEdit->setEnabled(false);
        ui.passwordLineEdit->setEnabled(false);
    } else {
        // removeTab() takes the page out without deleting it, so the ui pointers to its fields
        // stay valid. Later tabs move down by one.
        ui.tabWidget->removeTab(3);
    }
}

// The power widget keeps its own state: acceptSave() has it confirm the choice, and the value
// comparison behind Apply does not look at it.
void XPreferenceDialog::setupOthers()
{
    ui.powerOptionWidget->setStatusLable(tr("While downloading or converting"));
    connect(ui.powerOptionWidget, &OxPowerOptionWidget::checkStateChanged, this, &XPreferenceDialog::on_othersChanged);
    connect(ui.btnResetOthersTab, &QPushButton::clicked, this, &XPreferenceDialog::restoreOthersData);
}

// Called after the load methods. Connected earlier, the values they set would run the full
// comparison against the preferences.
void XPreferenceDialog::connectControls()
{
    connect(ui.btnOk, &QPushButton::clicked, this, &XPreferenceDialog::accept);
    connect(ui.btnApply, &QPushButton::clicked, this, &XPreferenceDialog::acceptSave);
    connect(ui.btnCancel, &QPushButton::clicked, this, &XPreferenceDialog::close);
    connect(ui.btnResetGeneralTab, &QPushButton::clicked, this, &XPreferenceDialog::restoreGeneralData);
    connect(ui.btnResetTaskTab, &QPushButton::clicked, this, &XPreferenceDialog::restoreTaskData);
    connect(ui.btnResetNetworkTab, &QPushButton::clicked, this, &XPreferenceDialog::restoreNetworkData);

    const auto changed = &XPreferenceDialog::on_dataChanged_triggered;
    for (QCheckBox* box : {ui.chkAutoRun, ui.chkAutoHide, ui.chkAutoTask, ui.chkShowDropZone, ui.chkShowToolTipWindow})
        connect(box, &QCheckBox::stateChanged, this, changed);
    connect(ui.leTempPath, &QLineEdit::textChanged, this, changed);
    connect(ui.chkAutoDelTempfile, &QCheckBox::stateChanged, this, changed);
    connect(ui.chkAutoUpdate, &QCheckBox::stateChanged, this, changed);
    connect(ui.cmbAutoUpdatePeriod, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
    connect(ui.saveAsLineEdit, &QLineEdit::textChanged, this, changed);
    connect(ui.formatComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
    connect(ui.rbTaskAutoStart, &QRadioButton::toggled, this, changed);
    connect(ui.rbTaskManualStart, &QRadioButton::toggled, this, changed);
    connect(ui.spMaxDownloadNum, QOverload<int>::of(&QSpinBox::valueChanged), this, changed);
    connect(ui.chkGlobalSpeed, &QCheckBox::stateChanged, this, changed);
    connect(ui.spGlobalSpeed, QOverload<int>::of(&QSpinBox::valueChanged), this, changed);
    connect(ui.cmbCacheSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
    connect(ui.spMaxConvertNum, QOverload<int>::of(&QSpinBox::valueChanged), this, changed);
    connect(ui.spMaxConvertNum, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &XPreferenceDialog::on_convertNumChanged);
    connect(ui.cmbTaskPriorLevel, QOverload<int>::of(&QComboBox::currentIndexChanged), this, changed);
    for (QRadioButton* radio : {ui.rbNetDirection, ui.rbUserCustomProxy, ui.rbProxyHttp, ui.rbProxySocks5})
        connect(radio, &QRadioButton::toggled, this, changed);
    for (QLineEdit* edit : {ui.leProxyAddress, ui.leProxyPort, ui.leProxyUser, ui.leProxyPassword})
        connect(edit, &QLineEdit::textChanged, this, changed);
}

// The update period counts only while automatic updates are ticked, in step with saveGeneral(),
// which does not store it otherwise.
bool XPreferenceDialog::generalDiffers() const
{
    const XPref_General* pref = XPref_General::instance();
    return ui.chkAutoRun->isChecked() != pref->autoRun() || ui.chkAutoHide->isChecked() != pref->autoHide()
        || ui.chkAutoTask->isChecked() != pref->autoTask() || ui.chkShowDropZone->isChecked() != pref->showDropZone()
        || ui.chkShowToolTipWindow->isChecked() != pref->showTipWindow()
        || ui.chkAutoDelTempfile->isChecked() != pref->autoDelTemp()
        || ui.chkAutoUpdate->isChecked() != pref->autoUpdate() || ui.leTempPath->text() != native(pref->tempPath())
        || (ui.chkAutoUpdate->isChecked() && ui.cmbAutoUpdatePeriod->currentIndex() != pref->autoUpdatePeriod());
}

bool XPreferenceDialog::taskDiffers() const
{
    const XPref_Task* pref = XPref_Task::instance();
    if (ui.saveAsLineEdit->text() != native(pref->savePath()))
        return true;
    if (!EditionFlags::downloadOnly() && XProfileModel::instance()->isComboSelectionChanged(ui.formatComboBox))
        return true;
    if (ui.rbTaskAutoStart->isChecked() != (pref->startedFlag() == 0)
        || ui.rbTaskManualStart->isChecked() != (pref->startedFlag() != 0))
        return true;
    if (pref->maxDownloadNum() >= 0 && ui.spMaxDownloadNum->value() != pref->maxDownloadNum())
        return true;
    // A stored speed of 0 counts as a limit the spin box cannot show, so
    // it always differs; -1 is no limit.
    if (ui.chkGlobalSpeed->isChecked() != (pref->globalSpeed() >= 0))
        return true;
    // With no limit stored (-1) the number is left out; otherwise the 128 that loadTask() puts
    // there would count as an edit.
    if (pref->globalSpeed() >= 0 && ui.spGlobalSpeed->value() != pref->globalSpeed())
        return true;
    return ui.spMaxConvertNum->value() != pref->maxConvertNum()
        || ui.cmbCacheSize->currentText() != QString::number(pref->cacheSize())
        || ui.cmbTaskPriorLevel->currentIndex() != pref->convertPriorLevel();
}

bool XPreferenceDialog::networkDiffers() const
{
    const XPref_Network* pref = XPref_Network::instance();
    const QString type = pref->proxyType();
    if (ui.rbNetDirection->isChecked() != type.isEmpty() || ui.rbUserCustomProxy->isChecked() != !type.isEmpty())
        return true;
    if (!ui.rbUserCustomProxy->isChecked())
        return false;
    return ui.rbProxyHttp->isChecked() != (type == QLatin1String("http"))
        || ui.rbProxySocks5->isChecked() != (type == QLatin1String("socks5"))
        || ui.leProxyAddress->text() != pref->proxyHost() || ui.leProxyPort->text() != pref->proxyPort()
        || ui.leProxyUser->text() != pref->proxyUser() || ui.leProxyPassword->text() != pref->proxyPassword();
}

// Everything is compared anew on each change, so typing a value back to what is stored turns Apply
// off again.
void XPreferenceDialog::on_dataChanged_triggered()
{
    const bool differs = generalDiffers() || taskDiffers() || networkDiffers();
    ui.btnApply->setEnabled(differs);
    if (differs)
        ui.btnApply->setDefault(true);
}

// For changes on_dataChanged_triggered() cannot see by comparison: the login fields, the power
// options and a tab just reset to its defaults.
void XPreferenceDialog::enableApply()
{
    ui.btnApply->setEnabled(true);
    ui.btnApply->setDefault(true);
}

void XPreferenceDialog::on_videoWebSiteChanged() { enableApply(); }

void XPreferenceDialog::on_othersChanged() { enableApply(); }

void XPreferenceDialog::on_convertNumChanged() {}

// saveTask() ends by comparing the general, task and network values with the stored ones to switch
// Apply, so the general and network values must be stored before it.
bool XPreferenceDialog::acceptSave()
{
    saveGeneral();
    saveNetwork();
    saveTask();
    saveLogin();
    ui.powerOptionWidget->comfirmOption();
    return true;
}

void XPreferenceDialog::saveGeneral()
{
    XPref_General* pref = XPref_General::instance();
    // The autostart entries are touched only when the choice changes, not on each save.
    if (ui.chkAutoRun->isChecked() != pref->autoRun()) {
        pref->setAutoRun(ui.chkAutoRun->isChecked());
        applyAutoRun(pref->autoRun());
    }
    pref->setAutoHide(ui.chkAutoHide->isChecked());
    pref->setAutoTask(ui.chkAutoTask->isChecked());
    pref->setShowDropZone(ui.chkShowDropZone->isChecked());
    pref->setShowTipWindow(ui.chkShowToolTipWindow->isChecked());
    pref->setAutoDelTemp(ui.chkAutoDelTempfile->isChecked());
    pref->setAutoUpdate(ui.chkAutoUpdate->isChecked());
    if (ui.chkAutoUpdate->isChecked())
        pref->setAutoUpdatePeriod(ui.cmbAutoUpdatePeriod->currentIndex());
    if (!EditionFlags::downloadOnly()) {
        QString folder = ui.leTempPath->text();
        // A refused folder affects only itself: the user is told, the field goes back to the
        // stored path, and the remaining settings are still saved.
        if (validateOutputDir(folder)) {
            pref->setTempPath(native(folder));
        } else {
            message(tr("Invalid folder."));
            showPath(ui.leTempPath, native(pref->tempPath()));
            ui.leTempPath->setFocus();
        }
    }
    pref->save();
}

void XPreferenceDialog::saveNetwork()
{
    XPref_Network* pref = XPref_Network::instance();
    QString type;
    if (ui.rbUserCustomProxy->isChecked())
        type = ui.rbProxyHttp->isChecked() ? QStringLiteral("http") : QStringLiteral("socks5");
    bool changed = false;
    if (type != pref->proxyType()) {
        pref->setProxyType(type);
        changed = true;
    }
    if (ui.leProxyAddress->text() != pref->proxyHost()) {
        pref->setProxyHost(ui.leProxyAddress->text());
        changed = true;
    }
    if (ui.leProxyPort->text() != pref->proxyPort()) {
        pref->setProxyPort(ui.leProxyPort->text());
        changed = true;
    }
    if (ui.leProxyPassword->text() != pref->proxyPassword()) {
        pref->setProxyPassword(ui.leProxyPassword->text());
        changed = true;
    }
    if (ui.leProxyUser->text() != pref->proxyUser()) {
        pref->setProxyUser(ui.leProxyUser->text());
        changed = true;
    }
    // One notification covers all five fields, after they are all set and saved, so listeners do
    // not see a new host with an old port.
    if (changed) {
        pref->save();
        pref->notifyDataChanged();
    }
}

void XPreferenceDialog::saveTask()
{
    XPref_Task* pref = XPref_Task::instance();
    // The setters tell the listeners only about values that changed.
    pref->setSavePath(native(ui.saveAsLineEdit->text()));
    showPath(ui.saveAsLineEdit, pref->savePath());
    if (!EditionFlags::downloadOnly())
        XProfileModel::instance()->applyComboSelection(ui.formatComboBox);
    pref->setStartedFlag(ui.rbTaskAutoStart->isChecked() ? 0 : 1);
    pref->setMaxDownloadNum(ui.spMaxDownloadNum->value());
    pref->setGlobalSpeed(ui.chkGlobalSpeed->isChecked() ? ui.spGlobalSpeed->value() : -1);
    // The box holds the size as data, so index 3 stores 2048; with no selection 0 is stored.
    const int cache = ui.cmbCacheSize->currentIndex() >= 0 ? ui.cmbCacheSize->currentData().toInt() : 0;
    pref->setCacheSize(cache);
    pref->setConvertPriorLevel(ui.cmbTaskPriorLevel->currentIndex());
    pref->setMaxConvertNum(ui.spMaxConvertNum->value());
    pref->save();

    // OK becomes the default again before the comparison, because on_dataChanged_triggered() only
    // ever moves the default to Apply and never back.
    ui.btnOk->setDefault(true);
    ui.btnOk->setFocus(Qt::OtherFocusReason);
    on_dataChanged_triggered();
    setSettingTabIndex(ui.tabWidget->currentIndex());
}

void XPreferenceDialog::saveLogin()
{
    if (!EditionFlags::siteLogin())
        return;
    XPref_VideoWebSite* pref = XPref_VideoWebSite::instance();
    const QString user = ui.userNameLineEdit->text();
    const QString password = ui.passwordLineEdit->text();
    if (user == pref->user(0) && password == pref->password(0))
        return;
    pref->setUser(user, 0);
    pref->setPassword(password, 0);
    pref->notifyDataChanged(0);
    pref->save();
}

// The web login comes after the save and is started on each OK, whether or not the account
// changed; Apply does not start it.
void XPreferenceDialog::accept()
{
    if (!acceptSave())
        return;
    OxDialog::accept();
    XUrlCapture::instance()->loginWeb();
}

// Cancel ends here and drops edits not yet applied; only the current tab is remembered.
// closeEvent() does the same for the window's own close button.
bool XPreferenceDialog::close()
{
    done(0);
    setSettingTabIndex(ui.tabWidget->currentIndex());
    return true;
}

void XPreferenceDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    setSettingTabIndex(ui.tabWidget->currentIndex());
}

// The defaults pass through the preference object only to reach the controls. save() first secures
// the values in use, restoreDefaults() replaces them in the object, loadGeneral() shows them, and
// load() reads the saved ones back, so Cancel keeps the old settings.
void XPreferenceDialog::restoreGeneralData()
{
    XPref_General* pref = XPref_General::instance();
    pref->save();
    pref->restoreDefaults();
    loadGeneral();
    pref->load();
    // While the controls were filled the object held the defaults, so the comparisons run by their
    // signals could find no difference and turn Apply off; it is enabled last for that reason.
    enableApply();
}

// Same sequence as in restoreGeneralData(): moving load() before loadTask() would show the stored
// values instead of the defaults.
void XPreferenceDialog::restoreTaskData()
{
    XPref_Task* pref = XPref_Task::instance();
    pref->save();
    pref->restoreDefaults();
    loadTask();
    pref->load();
    enableApply();
}

void XPreferenceDialog::restoreNetworkData()
{
    XPref_Network* pref = XPref_Network::instance();
    pref->save();
    pref->restoreDefaults();
    loadNetwork();
    pref->load();
    enableApply();
}

void XPreferenceDialog::restoreOthersData() { ui.powerOptionWidget->restoreDefaultOption(); }

void XPreferenceDialog::pickFolder(QLineEdit* edit)
{
    QString start = selectedSavePath();
    if (start.isEmpty())
        start = edit->text();
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Please choose the destination:"), start, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    setSelectedSavePath(folder);
    // Only the field changes; its textChanged signal updates Apply, and the path is stored on
    // save.
    showPath(edit, native(folder));
}

void XPreferenceDialog::on_btnSelectTempPath_clicked(bool) { pickFolder(ui.leTempPath); }

void XPreferenceDialog::on_browsePushButton_clicked(bool) { pickFolder(ui.saveAsLineEdit); }

void XPreferenceDialog::on_btnOpenTempFolder_clicked(bool) { m_openTimer->start(); }

// The open is delayed by 500 ms, and stopping the timer keeps it from opening the folder again
// every half second. A second press meanwhile restarts the wait.
void XPreferenceDialog::ShowFinder()
{
    m_openTimer->stop();
    openFolder(ui.leTempPath->text(), tr("Invalid folder."));
}

void XPreferenceDialog::on_openPushButton_clicked(bool)
{
    openFolder(ui.saveAsLineEdit->text(), tr("Invalid folder. Please select another."));
}

void XPreferenceDialog::openFolder(const QString& path, const QString& invalidText)
{
    switch (FolderOpener::open(path)) {
    case FolderOpener::Opened:
        break;
    case FolderOpener::Invalid:
        message(invalidText);
        break;
    case FolderOpener::NoProgram:
        message(FolderOpener::noProgramText(path));
        break;
    }
}

void XPreferenceDialog::message(const QString& text)
{
    OxMessageBox::question(TaskIntake::boxText(text), OxPref::instance()->product_name(), QMessageBox::Ok, this,
                           QMessageBox::No, true);
}

// Turning it on installs an entry in both the user's and the system's folder, and turning it off
// asks for removal from both, under a path made from the product name. A changed product name
// would therefore miss entries made under the old one.
void XPreferenceDialog::applyAutoRun(bool on)
{
    // The program itself stands for the stored program path; an entry file
    // shipped beside it, when there is one, is the shortcut that is copied.
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        return;
    const QString name = OxPref::instance()->product_name();
    QString templatePath =
        QDir(Ox::programDir()).filePath(OxPref::instance()->product_key() + QStringLiteral(".desktop"));
    if (!QFileInfo::exists(templatePath))
        templatePath.clear();
    for (const QString& folder : {Autostart::userFolder(), Autostart::systemFolder()}) {
        const QString path = Autostart::entryPath(folder, name);
        if (on)
            Autostart::install(path, templatePath, name, program);
        else
            Autostart::remove(path);
    }
}
