/*
 * Shows and edits a save folder and an output profile, either as the defaults for new tasks or for
 * the selected tasks. m_taskMode decides where a user's change goes: in default mode it is written
 * to the preferences, in task mode it is only announced by signal. Changes made by code go through
 * setSavePath() and setProfile(), which do not trigger the user paths. A folder typed by hand is
 * checked first, and a refused one is reported later through a posted event.
 */
#include "XOutSettingWidget.h"

#include "ui_XOutSettingWidget.h"

#include "EditionFlags.h"
#include "FolderOpener.h"
#include "OxComboFit.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "SharedHelpers.h"
#include "XPrefUiState.h"
#include "XProfileModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>

XOutSettingWidget::XOutSettingWidget(QWidget* parent)
    : QFrame(parent)
    , m_ui(new Ui_XOutSettingWidget)
{
    m_ui->setupUi(this);

    setSavePath(XPref_Task::instance()->savePath());
    if (EditionFlags::downloadOnly()) {
        m_ui->wrapRightFrame->hide();
        m_ui->formatLabel->hide();
        m_ui->formatComboBox->hide();
    } else {
        XProfileModel::instance()->fillComboBox(m_ui->formatComboBox, false);
        OxComboFit::keepFitted(m_ui->formatComboBox);
        showDefaultProfile();
    }
    connect(XPref_Task::instance(), &XPref_Task::dataChanged, this, &XOutSettingWidget::defaultPrefChanged);
}

XOutSettingWidget::~XOutSettingWidget()
{
    delete m_ui;
}

void XOutSettingWidget::setTaskMode(bool on)
{
    // Repeated calls with the same mode change nothing. Leaving task mode reloads both defaults,
    // because defaultPrefChanged() ignored any change made meanwhile; on entering, the caller
    // supplies the task's values.
    if (on == m_taskMode)
        return;
    m_taskMode = on;
    if (!on) {
        setSavePath(XPref_Task::instance()->savePath());
        showDefaultProfile();
    }
}

// Default mode shows the profile that new downloads get. A fresh install
// stores no id and gets the catalogue's default; "Same Format as Source"
// is offered in this list only while it is the chosen default.
void XOutSettingWidget::showDefaultProfile()
{
    if (EditionFlags::downloadOnly())
        return;
    const QString id = XProfileModel::instance()->profileForNewTasks();
    if (id.isEmpty())
        XProfileModel::instance()->setSourceFormatItem(m_ui->formatComboBox, true);
    setProfile(id);
}

void XOutSettingWidget::enableSetting(bool enable, bool withSourceItem)
{
    m_ui->formatComboBox->setEnabled(enable);
    m_ui->savPathLineEdit->setEnabled(enable);
    m_ui->browsePushButton->setEnabled(enable);
    if (!enable)
        return;
    // In default mode the reselection below can put the source item back even when withSourceItem
    // is false, namely while it is the chosen default.
    XProfileModel::instance()->setSourceFormatItem(m_ui->formatComboBox, withSourceItem);
    // Moving the source item moves the selection with it.
    if (!m_taskMode)
        showDefaultProfile();
}

void XOutSettingWidget::setSavePath(const QString& path)
{
    // m_savePath is also the text event() puts back after a refused entry, and the start folder
    // for browsing when no earlier choice is remembered.
    m_savePath = QDir::toNativeSeparators(path);
    if (urlFromUserInput(m_savePath).isEmpty())
        return;
    m_ui->savPathLineEdit->setText(m_savePath);
    m_ui->savPathLineEdit->setCursorPosition(0);
}

void XOutSettingWidget::setProfile(const QString& profileId)
{
    QComboBox* combo = m_ui->formatComboBox;
    // An id that is not in the list falls back to the first entry.
    int index = 0;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i, Qt::UserRole).toString() == profileId) {
            index = i;
            break;
        }
    }
    // Blocked so that profileSelectChanged() does not take this for a choice by the user; the
    // earlier blocking state is put back afterwards. The fit is asked for by hand since no signal
    // goes out.
    const bool blocked = combo->blockSignals(true);
    combo->setCurrentIndex(index);
    combo->blockSignals(blocked);
    OxComboFit::fitCurrent(combo);
}

void XOutSettingWidget::profileSelectChanged(int index)
{
    const QString id = m_ui->formatComboBox->itemData(index, Qt::UserRole).toString();
    if (m_taskMode)
        emit profileChanged(id);
    else
        XProfileModel::instance()->applyComboSelection(m_ui->formatComboBox);
}

void XOutSettingWidget::savePathTextFinished()
{
    QString text = m_ui->savPathLineEdit->text();
    if (validateOutputDir(text)) {
        acceptFolder(text);
        return;
    }
    // editingFinished fires again when the message box takes the focus:
    // one warning at a time.
    if (!m_warnArmed)
        return;
    m_warnArmed = false;
    QCoreApplication::postEvent(this, new QEvent(InvalidFolderEvent));
}

void XOutSettingWidget::browseButtonClicked()
{
    QString start = selectedSavePath();
    if (start.isEmpty())
        start = m_savePath;
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Please choose the destination:"), start,
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    acceptFolder(folder);
    setSelectedSavePath(folder);
}

void XOutSettingWidget::openButtonClicked()
{
    const QString text = m_ui->savPathLineEdit->text();
    const FolderOpener::Result result = FolderOpener::open(text);
    if (result == FolderOpener::Invalid)
        showInvalidFolder();
    else if (result == FolderOpener::NoProgram)
        showMessage(FolderOpener::noProgramText(text));
}

void XOutSettingWidget::defaultPrefChanged(XPref_Task::DATA_CHANGED changed, QVariant v)
{
    if (m_taskMode)
        return;
    if (changed == XPref_Task::SavePathChanged)
        setSavePath(v.toString());
    else if (changed == XPref_Task::ProfileIdChanged)
        showDefaultProfile();
}

void XOutSettingWidget::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}

bool XOutSettingWidget::event(QEvent* event)
{
    if (event->type() != InvalidFolderEvent)
        return QFrame::event(event);
    event->accept();
    showInvalidFolder();
    // The stored text returns before the flag is armed: while the box is open the refused text is
    // still in the field, and any further editingFinished must find the flag down.
    m_ui->savPathLineEdit->setText(m_savePath);
    m_ui->savPathLineEdit->setFocus(Qt::OtherFocusReason);
    m_warnArmed = true;
    return true;
}

void XOutSettingWidget::acceptFolder(const QString& folder)
{
    // In default mode the preference may report the new path back to defaultPrefChanged(); that
    // only sets the same text again and ends there.
    setSavePath(folder);
    if (!m_taskMode)
        XPref_Task::instance()->setSavePath(folder);
    emit savePathChanged(folder);
}

void XOutSettingWidget::showInvalidFolder() { showMessage(tr("Invalid folder. Please select another.")); }

void XOutSettingWidget::showMessage(const QString& text)
{
    OxMessageBox::question(text + QStringLiteral("      "), OxPref::instance()->product_name(), QMessageBox::Ok, this,
                           QMessageBox::No, true);
}
