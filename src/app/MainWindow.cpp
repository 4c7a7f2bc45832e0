#include "MainWindow.h"

#include "ui_MainWindow.h"

#include "EditionFlags.h"
#include "Ox.h"
#include "OxApplication.h"
#include "OxMessageBox.h"
#include "OxPopWidget.h"
#include "OxPref.h"
#include "OxSkin.h"
#include "OxWidgetHelper.h"
#include "OxWidgetPosManager.h"
#include "TaskIntake.h"
#include "XCreateTaskDialog.h"
#include "XDownConvertWidget.h"
#include "XFeedDialog.h"
#include "XPref_General.h"
#include "XPrefUiState.h"
#include "XTaskContrl.h"
#include "XJsTasksManager.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QWebSettings>

MainWindow::MainWindow(QWidget* parent)
    : OxMainWindow(parent, Qt::WindowFlags())
    , ui(new Ui::MainWindow)
{
    QWebSettings::setIconDatabasePath(Ox::tempPath());
    OxPopWidget::setSkinMode(false);
    ui->setupUi(this);

    XPref_General* general = XPref_General::instance();
    setAutoCheckUpdate(general->autoUpdate());
    const int period = general->autoUpdatePeriod();
    setAutoCheckUpdateInterval(period == 1 ? 7 : period == 2 ? 30 : 1);

    initialize();
    widgetHelper()->setDefaultSize(800, 600);
    showAllSkinMenu(false);
    setAcceptDrops(true);

    createTrayIcon();
    createFeedDialog();
    connectSignals();
    processStartArguments();
    // Downloads asked for by the feed pages.
    connect(XJsTasksManager::instance(), &XJsTasksManager::createTask, this, &MainWindow::on_createDownload);
    QTimer::singleShot(0, this, &MainWindow::initPosManager);
}

MainWindow::~MainWindow()
{
    delete m_feedDialog;
    delete ui;
    delete m_dropZone;
}

void MainWindow::createTrayIcon()
{
    m_hideShowAction = new QAction(widgetFrame());
    m_hideShowAction->setObjectName(QStringLiteral("actionHideOrShowWindow"));
    m_hideShowAction->setText(tr("&Hide/Show %1").arg(OxPref::instance()->product_name()));
    QFont bold = m_hideShowAction->font();
    bold.setBold(true);
    m_hideShowAction->setFont(bold);
    connect(m_hideShowAction, &QAction::triggered, this, [this] {
        QWidget* top = window();
        top->setVisible(!top->isVisible());
        if (top->isVisible()) {
            top->raise();
            top->activateWindow();
        }
    });

    m_trayIconMenu = new QMenu(this);
    m_trayIconMenu->setObjectName(QStringLiteral("trayIconMenu"));
    m_trayIconMenu->addAction(m_hideShowAction);
    m_trayIconMenu->addSeparator();
    addFrameworkActions(m_trayIconMenu);

    m_trayIcon = new QSystemTrayIcon(this);
    const QString icon = Ox::programDir() + QStringLiteral("/appicon.ico");
    m_trayIcon->setIcon(QFileInfo::exists(icon) ? QIcon(icon) : QApplication::windowIcon());
    m_trayIcon->setToolTip(OxPref::instance()->product_name());
    m_trayIcon->setContextMenu(m_trayIconMenu);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->show();
}

void MainWindow::createFeedDialog()
{
    if (!EditionFlags::youtubeSites())
        return;
    m_feedDialog = new XFeedDialog(nullptr, Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    m_feedDialog->setObjectName(QStringLiteral("feedDialog"));
    connect(m_feedDialog, &XFeedDialog::feedDialogHide, this, &MainWindow::onFeedDialogHide);
    OxWidgetPosManager::instance()->addBuddyWidget(m_feedDialog, 3);
}

void MainWindow::onFeedDialogHide(bool hide)
{
    setFeedDialogVisible(!hide);
    if (QAction* browser = window()->findChild<QAction*>(QStringLiteral("actionBrowser")))
        browser->setChecked(!hide);
}

void MainWindow::connectSignals()
{
    m_statusTimer.setInterval(1000);
    m_statusTimer.start();
    connect(OxSkinItemModel::instance(), &OxSkinItemModel::skinChanged, this, &MainWindow::onSkinChanged);
    if (OxApplication* app = OxApplication::instance()) {
        connect(app, &OxApplication::messageReceived, this, &MainWindow::on_messageRecv);
        // Ended from outside: no question, but the status line stops as on
        // any other way out.
        connect(app, &OxApplication::terminationRequested, this, [this] { m_statusTimer.stop(); });
    }
}

void MainWindow::processStartArguments()
{
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        showCreateDialog(args.last());
    else if (XPref_General::instance()->autoHide())
        QTimer::singleShot(0, this, &MainWindow::on_autoHide);
}

void MainWindow::initPosManager()
{
    OxWidgetPosManager::instance()->setMainWidget(widgetFrame());
    OxWidgetPosManager::instance()->initAll();
    if (m_feedDialog && feedDialogVisible())
        m_feedDialog->show(true);
}

void MainWindow::on_autoHide() { window()->hide(); }

QObject* MainWindow::topLevelParent(QObject* object)
{
    if (!object)
        return nullptr;
    while (object->parent())
        object = object->parent();
    return object;
}

void MainWindow::on_messageRecv(const QString& message)
{
    const int at = message.indexOf(QLatin1String("-url,"));
    if (at <= 0)
        return;
    const QString address = message.mid(at + 5);
    if (auto* top = qobject_cast<QWidget*>(topLevelParent(this))) {
        if (top->isMinimized()) {
            if (top->windowState() & Qt::WindowMaximized)
                top->showFullScreen();
            else
                top->showNormal();
        }
        // Above the other windows, without staying on top.
        top->raise();
        top->activateWindow();
    }
    showCreateDialog(address);
}

void MainWindow::showCreateDialog(const QString& url)
{
    setModalGuard(true);
    XDownConvertWidget* panel = taskPanel();
    if (!panel->showLoginTipIfNeeded()) {
        emit createDialogRequested(url);
        XCreateTaskDialog dialog(this);
        dialog.setUrl(url);
        dialog.exec();
        TaskInput input;
        if (dialog.getTaskInput(input))
            panel->createDownloadTask({input});
    }
    setModalGuard(false);
}

XDownConvertWidget* MainWindow::taskPanel() const { return ui->downConvertWidget; }

bool MainWindow::checkDiskSpace(const QString& path) { return TaskIntake::checkDiskSpace(path); }

void MainWindow::on_createDownload(const QStringList& urls)
{
    taskPanel()->createDownloadTask(TaskIntake::downloadInputs(urls, taskPanel()));
}

void MainWindow::on_actionNewConvert_triggered()
{
    setModalGuard(true);
    TaskIntake::newConvert(taskPanel(), this);
    setModalGuard(false);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain"))
        || event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    TaskIntake::dropMimeData(event->mimeData(), event->source(), taskPanel(), this);
}

void MainWindow::setModalGuard(bool on)
{
    if (m_trayIcon)
        m_trayIcon->setContextMenu(on ? nullptr : m_trayIconMenu);
    if (m_dropZone)
        m_dropZone->setEnabled(!on);
}

void MainWindow::onSkinChanged(OxSkin*) {}

bool MainWindow::confirmExit()
{
    const TaskStatistics stats = XTaskContrl::instance()->getStatistics();
    if (stats.downloadingNum <= 0 && stats.convertingNum <= 0 && stats.pausedNum <= 0)
        return true;
    const QString text = tr("There are one or more tasks running. Are you sure you want to exit?") + QStringLiteral("      ");
    return OxMessageBox::question(text, OxPref::instance()->product_name(), QMessageBox::Yes | QMessageBox::No, this,
                                  QMessageBox::No, true)
        == QMessageBox::Yes;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmExit()) {
        event->ignore();
        return;
    }
    m_statusTimer.stop();
    OxMainWindow::closeEvent(event);
}

void MainWindow::on_fileExit()
{
    if (!confirmExit())
        return;
    m_statusTimer.stop();
    OxMainWindow::on_fileExit();
}

void MainWindow::on_helpAbout()
{
    // No second command from the tray or the drop zone while the box is up.
    setModalGuard(true);
    OxMainWindow::on_helpAbout();
    setModalGuard(false);
}
