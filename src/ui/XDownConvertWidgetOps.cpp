// Task operations of the panel that the intake and the start-up need.
#include "XDownConvertWidget.h"
#include "ui_XDownConvertWidget.h"

#include "EditionFlags.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "SharedHelpers.h"
#include "TaskIntake.h"
#include "XFilterProxyModel.h"
#include "XPrefUiState.h"
#include "XTask.h"
#include "XTaskContrl.h"
#include "XTaskModel.h"
#include "XUrlCapture.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

QUrl addressUrl(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address);
    return url;
}
}

void XDownConvertWidget::startAll()
{
    if (checkPowerOptionAndStopSleep()) {
        showPowerSettings();
        return;
    }
    XTaskContrl::instance()->startAllTasks();
}

void XDownConvertWidget::playFile()
{
    const QModelIndexList rows = ui->tableView->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return;
    XTask* task = m_proxy->taskAt(rows.first().row());
    if (!task || task->result() <= 0)
        return;
    if (QFileInfo::exists(task->fileName()))
        QDesktopServices::openUrl(QUrl::fromLocalFile(task->fileName()));
    else
        OxMessageBox::alert(tr("The file does not exist."), OxPref::instance()->product_name(), this);
}

void XDownConvertWidget::openUrl(XTask* task)
{
    if (!task)
        return;
    QString address = task->url();
    if (task->taskType() == 1) {
        XTask* download = task->associateId().isEmpty() ? nullptr : m_model->findTask(task->associateId());
        if (download)
            address = download->url();
    }
    QDesktopServices::openUrl(addressUrl(address));
}

void XDownConvertWidget::on_tasksFinished()
{
    releaseStopPowerSleep();
}

void XDownConvertWidget::on_tasksTerminated()
{
    releaseStopPowerSleep();
}

void XDownConvertWidget::on_loginWeb(int)
{
    QTimer::singleShot(0, this, &XDownConvertWidget::showTipForloginWeb);
}

void XDownConvertWidget::showTipForloginWeb()
{
    const int state = XUrlCapture::instance()->loginState();
    QString text;
    if (state == -1995)
        text = tr("The website login information must be set in order to process the downloading tasks.");
    else if (state == -1998)
        text = tr("Login failed. Please reset the login information.");
    else
        return;
    text = TaskIntake::boxText(text + QStringLiteral("\r\n") + tr("Do you want to set it now?"));
    if (OxMessageBox::question(text, OxPref::instance()->product_name(), QMessageBox::Yes | QMessageBox::No, this,
                               QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QWidget* frame = frameWindow();
    auto* action = frame ? frame->findChild<QAction*>(QStringLiteral("actionSetting")) : nullptr;
    if (!action)
        return;
    setSettingTabIndex(3);
    action->trigger();
}

void XDownConvertWidget::showPowerSettings()
{
    QWidget* frame = frameWindow();
    auto* action = frame ? frame->findChild<QAction*>(QStringLiteral("actionSetting")) : nullptr;
    if (!action)
        return;
    setSettingTabIndex(EditionFlags::siteLogin() ? 4 : 3);
    action->trigger();
}
