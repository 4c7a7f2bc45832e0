/*
 * Gathers a page address, save folder, format and start mode, and keeps them as one TaskInput for
 * the caller to fetch. The constructor fills the fields from the preferences and the clipboard,
 * and browsing can replace the folder. okClicked() copies the fields into m_input only once the
 * disk space and address checks pass; until then getTaskInput() returns false. Both buttons end in
 * close(), so a non-empty m_input.url is what tells an accepted dialog from a cancelled one.
 */
#include "XCreateTaskDialog.h"
#include "ui_XCreateTaskDialog.h"

#include "EditionFlags.h"
#include "FolderOpener.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "SharedHelpers.h"
#include "TaskIntake.h"
#include "XPref_Task.h"
#include "XPrefUiState.h"
#include "XProfileModel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileDialog>

XCreateTaskDialog::XCreateTaskDialog(QWidget* parent, Qt::WindowFlags flags)
    : OxDialog(parent, flags)
    , ui(new Ui::XCreateTaskDialog)
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &XCreateTaskDialog::okClicked);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &XCreateTaskDialog::cancelClicked);
    setSavePath(XPref_Task::instance()->savePath());

    if (EditionFlags::downloadOnly()) {
        ui->formatLabel->hide();
        ui->formatComboBox->hide();
    } else {
        XProfileModel::instance()->fillComboBox(ui->formatComboBox);
    }

    // A non-zero flag selects manual start; zero selects automatic start.
    if (XPref_Task::instance()->startedFlag() != 0)
        ui->manualStartRadioButton->setChecked(true);
    else
        ui->autoStartRadioButton->setChecked(true);

    // The clipboard text is pasted first and judged afterwards, so the field starts empty unless
    // it holds a page that can be downloaded.
    ui->urlLineEdit->paste();
    if (!TaskIntake::isDownloadablePage(ui->urlLineEdit->text()))
        ui->urlLineEdit->clear();

    if (EditionFlags::siteLogin())
        setMyFixedSize(532, 350);
    else
        ui->NoteLabel->hide();
}

XCreateTaskDialog::~XCreateTaskDialog()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void XCreateTaskDialog::setUrl(const QString& url)
{
    if (!url.isEmpty())
        ui->urlLineEdit->setText(url);
}

bool XCreateTaskDialog::getTaskInput(TaskInput& input) const
{
    if (m_input.url.isEmpty())
        return false;
    // With no accepted input, the caller's object is left untouched.
    input = m_input;
    return true;
}

void XCreateTaskDialog::setSavePath(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    // A path that gives no URL leaves both the field and the free space label as they were.
    if (urlFromUserInput(native).isEmpty())
        return;
    ui->savPathLineEdit->setText(native);
    // Shows the start of a long path rather than its end.
    ui->savPathLineEdit->setCursorPosition(0);
    // The ull factor makes the product 64-bit: 5000 MB becomes 5242880000 bytes, more than 32 bits
    // can hold.
    ui->freeSpaceLabel->setText(
        tr("Available Disk Space: %1").arg(formatFileSize(freeDiskSpaceMB(path) * 1048576ull)));
}

void XCreateTaskDialog::browseButtonClicked()
{
    QString start = selectedSavePath();
    if (start.isEmpty())
        start = ui->savPathLineEdit->text();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Please choose the destination:"), start,
                                                             QFileDialog::ShowDirsOnly);
    // Cancelling the folder dialog returns an empty string, which must not replace the remembered
    // folder.
    if (folder.isEmpty())
        return;
    setSelectedSavePath(folder);
    setSavePath(folder);
}

void XCreateTaskDialog::openButtonClicked()
{
    const QString folder = ui->savPathLineEdit->text();
    const FolderOpener::Result result = FolderOpener::open(folder);
    if (result == FolderOpener::Opened)
        return;
    const QString text = result == FolderOpener::NoProgram ? FolderOpener::noProgramText(folder)
                                                           : tr("Invalid folder. Please select another.");
    OxMessageBox::question(TaskIntake::boxText(text), OxPref::instance()->product_name(), QMessageBox::Ok, this,
                           QMessageBox::Ok);
}

void XCreateTaskDialog::okClicked()
{
    if (!TaskIntake::checkDiskSpace(ui->savPathLineEdit->text())) {
        raise();
        activateWindow();
        ui->savPathLineEdit->setFocus();
        return;
    }
    const QString address = ui->urlLineEdit->text().trimmed();
    if (TaskIntake::isDownloadablePage(address)) {
        m_input.url = address;
        // The field shows native separators; the task gets Qt's forward slashes back.
        m_input.savePath = QDir::fromNativeSeparators(ui->savPathLineEdit->text());
        m_input.profileId = ui->formatComboBox->currentData().toString();
        m_input.autoStart = ui->autoStartRadioButton->isChecked();
        close();
        return;
    }
    OxMessageBox::alert(TaskIntake::boxText(tr("Invalid download link. Cannot create downloading task.")),
                        OxPref::instance()->product_name(), this);
    // The dialog stays open with the rejected address selected, so typing replaces it.
    ui->urlLineEdit->setFocus();
    ui->urlLineEdit->selectAll();
    raise();
    activateWindow();
}

void XCreateTaskDialog::cancelClicked()
{
    close();
}

void XCreateTaskDialog::changeEvent(QEvent* event)
{
    OxDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
