/*
 * Ties the window's actions, tray icon, drop zone and feed dialog to the task panel, which carries
 * out the task commands. The constructor builds these parts in a fixed order, because later ones
 * use earlier ones. Signals from the panel flow back into the enabled state of the actions and
 * into the output bar, and m_updatingOutSetting stops that flow while the bar itself writes to the
 * tasks. The dialogs for new tasks, the preferences and the about box run between
 * setTrayMenuBlocked(true) and setTrayMenuBlocked(false). A timer refreshes the status line, the
 * drop zone and the tray tooltip once a second.
 */
#include "MainWindow.h"

#include "ui_MainWindow.h"

#include "EditionFlags.h"
#include "Ox.h"
#include "OxApplication.h"
#include "OxIcon.h"
#include "OxMessageBox.h"
#include "OxPopWidget.h"
#include "OxPref.h"
#include "OxScreenFit.h"
#include "OxSkin.h"
#include "OxWidgetHelper.h"
#include "OxWidgetPosManager.h"
#include "TaskIntake.h"
#include "XConvertTask.h"
#include "XCreateTaskDialog.h"
#include "XDownConvertWidget.h"
#include "XDropZone.h"
#include "XFeedDialog.h"
#include "XOutSettingWidget.h"
#include "XPreferenceDialog.h"
#include "XPref_General.h"
#include "XPrefUiState.h"
#include "XTaskContrl.h"
#include "XJsTasksManager.h"
#include "XStatusWidget.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QGuiApplication>
#include <QWebSettings>

MainWindow::MainWindow(QWidget* parent)
    : OxMainWindow(parent, Qt::WindowFlags())
    , ui(new Ui::MainWindow)
{
    // Before anything opens the task list, which holds conversions too.
    XConvertTask::registerKind();
    // WebKit keeps site icons only once it has a folder for them; setting the path switches its
    // icon database on.
    QWebSettings::setIconDatabasePath(Ox::tempPath());
    OxPopWidget::setSkinMode(false);
    ui->setupUi(this);
    // The skin styles the task cards.
    if (const OxSkin* skin = OxSkin::current())
        setStyleSheet(skin->styleSheet());

    XPref_General* general = XPref_General::instance();
    setAutoCheckUpdate(general->autoUpdate());
    const int period = general->autoUpdatePeriod();
    // Period 1 becomes an interval of 7 and period 2 one of 30; any other stored value, 0
    // included, falls back to 1.
    setAutoCheckUpdateInterval(period == 1 ? 7 : period == 2 ? 30 : 1);

    initialize();
    widgetHelper()->setDefaultSize(800, 600);
    // Shown first where it was left: a window moved there only after the
    // window manager placed it can be put back by a late report of the
    // first place.
    OxWidgetHelper::restoreGeometry(widgetFrame());
    showAllSkinMenu(false);
    setAcceptDrops(true);

    disableTaskActions();
    initToolButtons();
    // createTrayIcon() puts this action at the top of its menu, createDropZone() takes over that
    // menu's actions, and connectSignals() connects the tray icon, so these calls must keep their
    // order.
    createHideShowAction();
    createTrayIcon();
    createDropZone();
    createFeedDialog();
    connectSignals();
    // With an address on the command line this can run the modal create dialog, so the rest of the
    // constructor waits until the user has closed it.
    processStartArguments();
    // Downloads asked for by the feed pages.
    connect(XJsTasksManager::instance(), &XJsTasksManager::createTask, this, &MainWindow::on_createDownload);
    // The zero timer puts this off until the event loop runs, when construction is over and the
    // window has its real frame to work with.
    QTimer::singleShot(0, this, &MainWindow::initPosManager);
}

MainWindow::~MainWindow()
{
    // The actions go before the panel does; its last reports must not reach them.
    disconnect(taskPanel(), nullptr, this, nullptr);
    // The feed dialog and the drop zone are created with a null parent, so Qt's parent ownership
    // never deletes them and it has to be done here.
    delete m_feedDialog;
    delete ui;
    delete m_dropZone;
}

// The state at startup, before the panel has reported anything. From then on
// on_taskTableView_SelectionChanged() decides about these same twelve actions, so an action added
// to one list belongs in the other too.
void MainWindow::disableTaskActions()
{
    for (QAction* action : {ui->actionStartOnce, ui->actionPauseOnce, ui->actionStopOnce, ui->actionDelete,
                            ui->actionStartAll, ui->actionPauseAll, ui->actionStopAll, ui->actionProperty,
                            ui->actionSelectAll, ui->actionRename, ui->actionClearFinished, ui->actionPlayVideo})
        action->setEnabled(false);
}

// Works in three passes: a themed icon for each named action, then the skin's pictures for start,
// pause and stop, and last the doubled icons, which are built from whatever the one-task actions
// hold by then. Doubling earlier would copy the wrong picture.
void MainWindow::setActionIcons()
{
    const struct {
        QAction* action;
        const char* icon;
    } named[] = {
        {ui->actionNewDownload, "document-new"}, {ui->actionNewConvert, "document-open"},
        {ui->actionSetting, "preferences-system"}, {ui->actionStartOnce, "media-playback-start"},
        {ui->actionPauseOnce, "media-playback-pause"}, {ui->actionStopOnce, "media-playback-stop"},
        {ui->actionDelete, "edit-delete"}, {ui->actionTableList, "view-list"}, {ui->actionIconList, "view-grid"},
        {ui->actionFinishNone, "process-stop"}, {ui->actionFinishQuit, "application-exit"},
        {ui->actionFinishShutdown, "system-shutdown"}, {ui->actionFinishSleep, "system-suspend-hibernate"},
        {ui->actionFinishStandby, "system-suspend"}, {ui->actionDropZone, "go-bottom"},
        {ui->actionPlayVideo, "media-playback-start"}, {ui->actionSelectAll, "edit-select-all"},
        {ui->actionRename, "edit-rename"}, {ui->actionProperty, "document-properties"},
        {ui->actionClearFinished, "edit-clear"}, {ui->actionBrowser, "internet-web-browser"},
    };
    for (const auto& entry : named)
        entry.action->setIcon(OxIcon::themed(QLatin1String(entry.icon)));
    // The task commands take the skin's pictures, which have colour, before
    // a theme's: grey outlines look the same enabled and disabled.
    for (const auto& entry : named) {
        // The test goes by action and not by icon name, because the play command shares
        // media-playback-start with the start command and is to keep its themed icon.
        if (entry.action != ui->actionStartOnce && entry.action != ui->actionPauseOnce
            && entry.action != ui->actionStopOnce)
            continue;
        // When the skin has no such picture the icon is null, and the themed one from the first
        // pass stays.
        const QIcon own = OxIcon::skinned(QLatin1String(entry.icon));
        if (!own.isNull())
            entry.action->setIcon(own);
    }
    // The commands on all tasks show their one-task picture twice.
    ui->actionStartAll->setIcon(OxIcon::doubled(ui->actionStartOnce->icon()));
    ui->actionPauseAll->setIcon(OxIcon::doubled(ui->actionPauseOnce->icon()));
    ui->actionStopAll->setIcon(OxIcon::doubled(ui->actionStopOnce->icon()));
}

// The buttons take text, icon and enabled state from their default actions, so the rest of the
// class only ever changes the action and the button follows. Visibility is the exception and is
// set on both.
void MainWindow::initToolButtons()
{
    setActionIcons();
    m_viewGroup = new QActionGroup(this);
    m_finishGroup = new QActionGroup(this);

    ui->tbNewDownload->setDefaultAction(ui->actionNewDownload);
    ui->tbNewConvert->setDefaultAction(ui->actionNewConvert);
    // A tool button does not hide along with its default action, so both are hidden.
    if (EditionFlags::downloadOnly()) {
        ui->actionNewConvert->setVisible(false);
        ui->tbNewConvert->setVisible(false);
    }

    ui->tbStartOnce->setDefaultAction(ui->actionStartOnce);
    ui->tbPauseOnce->setDefaultAction(ui->actionPauseOnce);
    ui->tbStopOnce->setDefaultAction(ui->actionStopOnce);
    ui->tbDelete->setDefaultAction(ui->actionDelete);
    ui->tbStartAll->setDefaultAction(ui->actionStartAll);
    ui->tbPauseAll->setDefaultAction(ui->actionPauseAll);
    ui->tbStopAll->setDefaultAction(ui->actionStopAll);
    ui->tbTableList->setDefaultAction(ui->actionTableList);
    ui->tbIconList->setDefaultAction(ui->actionIconList);
    // An action group is exclusive unless told otherwise, so checking one view unchecks the other.
    m_viewGroup->addAction(ui->actionTableList);
    m_viewGroup->addAction(ui->actionIconList);

    for (QAction* action : {ui->actionFinishNone, ui->actionFinishQuit, ui->actionFinishShutdown,
                            ui->actionFinishSleep, ui->actionFinishStandby})
        m_finishGroup->addAction(action);
    m_finishGroup->setExclusive(true);
    // setChecked() emits toggled but not triggered, so on_actionFinishNone_triggered() does not
    // run and the option has to be set separately.
    ui->actionFinishNone->setChecked(true);
    // Every run begins without a finish action, whatever the last one chose.
    setTaskFinishOption(QStringLiteral("null"));

    // click() triggers the action as a user would, which also runs on_actionTableList_triggered()
    // and switches the panel. Merely checking the action would leave the panel in its other view.
    if (taskViewType() == 1)
        ui->tbTableList->click();

    // Both buttons carry the same action, and one at a time is shown, depending on whether the
    // feed dialog is open. They start hidden, so an edition without the feed pages returns below
    // with neither on show.
    ui->tbBrowser_Hide->setDefaultAction(ui->actionBrowser);
    ui->tbBrowser_Show->setDefaultAction(ui->actionBrowser);
    ui->tbBrowser_Hide->setVisible(false);
    ui->tbBrowser_Show->setVisible(false);
    if (!EditionFlags::youtubeSites()) {
        ui->actionBrowser->setVisible(false);
        return;
    }
    if (feedDialogVisible())
        ui->tbBrowser_Hide->setVisible(true);
    else
        ui->tbBrowser_Show->setVisible(true);
}

void MainWindow::createHideShowAction()
{
    m_hideShowAction = new QAction(window());
    m_hideShowAction->setObjectName(QStringLiteral("actionHideOrShowWindow"));
    m_hideShowAction->setText(tr("&Hide/Show %1").arg(OxPref::instance()->product_name()));
    // The bold entry does what a double-click on the tray icon does: both end in toggleMe().
    QFont bold = m_hideShowAction->font();
    bold.setBold(true);
    m_hideShowAction->setFont(bold);
    connect(m_hideShowAction, &QAction::triggered, this, &MainWindow::toggleMe);
}

void MainWindow::createTrayIcon()
{
    m_trayIconMenu = new QMenu(this);
    m_trayIconMenu->setObjectName(QStringLiteral("trayIconMenu"));
    m_trayIconMenu->addAction(m_hideShowAction);
    m_trayIconMenu->addSeparator();
    // The menu holds the window's own action objects, not copies, so check marks, enabled states
    // and new translations show up here without further code.
    m_trayIconMenu->addAction(ui->actionDropZone);
    m_trayIconMenu->addSeparator();
    m_trayIconMenu->addAction(ui->actionStartAll);
    m_trayIconMenu->addAction(ui->actionPauseAll);
    m_trayIconMenu->addAction(ui->actionStopAll);
    m_trayIconMenu->addSeparator();
    m_trayIconMenu->addAction(ui->actionNewDownload);
    if (!EditionFlags::downloadOnly())
        m_trayIconMenu->addAction(ui->actionNewConvert);
    m_trayIconMenu->addSeparator();
    m_trayIconMenu->addAction(ui->actionSetting);
    m_trayIconMenu->addSeparator();
    addFrameworkActions(m_trayIconMenu);

    m_trayIcon = new QSystemTrayIcon(this);
    const QString icon = Ox::programDir() + QStringLiteral("/appicon.ico");
    // Without an appicon.ico in the program folder the tray shows the application's window icon.
    m_trayIcon->setIcon(QFileInfo::exists(icon) ? QIcon(icon) : QApplication::windowIcon());
    m_trayIcon->setToolTip(OxPref::instance()->product_name());
    m_trayIcon->setContextMenu(m_trayIconMenu);
    // Where there is no tray the icon object still exists, only unshown, so connectSignals() and
    // the tooltip updates can use it without a special case.
    if (trayAvailable())
        m_trayIcon->show();
}

void MainWindow::createDropZone()
{
    // Without a parent the drop zone is a top-level window of its own, and hiding the main window
    // does not take it along.
    m_dropZone = new XDropZone(nullptr, Qt::WindowFlags());
    m_dropZone->setDropTarget(this);
    QAction* action = findChild<QAction*>(QStringLiteral("actionDropZone"));
    if (action && XPref_General::instance()->showDropZone()) {
        action->setChecked(true);
        m_dropZone->show();
    }
    // Right-clicking the drop zone offers what the tray menu offers.
    if (m_trayIconMenu)
        m_dropZone->addActions(m_trayIconMenu->actions());
}

// Reached from the menu action and, with true, from trayActive(). The preference is written only
// when it differs, so bringing the zone back after a double-click on the tray icon changes no
// setting.
void MainWindow::on_actionDropZone_triggered(bool checked)
{
    if (!m_dropZone)
        return;
    m_dropZone->setVisible(checked);
    XPref_General* general = XPref_General::instance();
    // Stored with the next save of the general settings.
    if (general->showDropZone() != checked)
        general->setShowDropZone(checked);
}

// The opposite direction to on_actionDropZone_triggered(): the zone and the check mark follow the
// preference. As setChecked() does not emit triggered, nothing is written back to the preferences
// from here.
void MainWindow::on_generalPrefChanged()
{
    const bool show = XPref_General::instance()->showDropZone();
    if (m_dropZone)
        m_dropZone->setVisible(show);
    if (QAction* action = findChild<QAction*>(QStringLiteral("actionDropZone")))
        action->setChecked(show);
}

// In an edition without the feed pages no dialog is made, which is why the code that uses
// m_feedDialog tests it first.
void MainWindow::createFeedDialog()
{
    if (!EditionFlags::youtubeSites())
        return;
    m_feedDialog = new XFeedDialog(nullptr, Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    m_feedDialog->setObjectName(QStringLiteral("feedDialog"));
    connect(m_feedDialog, &XFeedDialog::feedDialogHide, this, &MainWindow::onFeedDialogHide);
    OxWidgetPosManager::instance()->addBuddyWidget(m_feedDialog, 3);
}

void MainWindow::toggleFeedDialog()
{
    if (!m_feedDialog)
        return;
    // The flag kept by setFeedDialogVisible() decides the direction, not the state of the dialog
    // window, so each path that shows or hides the dialog has to keep that flag current.
    const bool show = !feedDialogVisible();
    ui->tbBrowser_Show->setVisible(!show);
    ui->tbBrowser_Hide->setVisible(show);
    m_feedDialog->show(show);
    setFeedDialogVisible(show);
    // The click may already have flipped the action's check mark; setting it from show makes the
    // mark agree with the dialog in either case.
    ui->actionBrowser->setChecked(show);
}

// Takes the dialog's own report, where true means hidden. It brings the flag, the two buttons and
// the check mark into line but leaves the dialog alone, so a report cannot set off another toggle.
void MainWindow::onFeedDialogHide(bool hide)
{
    setFeedDialogVisible(!hide);
    ui->tbBrowser_Hide->setVisible(!hide);
    ui->tbBrowser_Show->setVisible(hide);
    if (QAction* browser = window()->findChild<QAction*>(QStringLiteral("actionBrowser")))
        browser->setChecked(!hide);
}

void MainWindow::connectSignals()
{
    // Both signals are needed: a task that starts or ends changes which commands fit, although the
    // selection stays the same.
    connect(taskPanel(), &XDownConvertWidget::selectionChanged, this, &MainWindow::on_taskTableView_SelectionChanged);
    connect(taskPanel(), &XDownConvertWidget::taskDataChanged, this, &MainWindow::on_taskTableView_SelectionChanged);
    m_statusTimer.setInterval(1000);
    connect(&m_statusTimer, &QTimer::timeout, this, &MainWindow::on_showStatusInfo);
    m_statusTimer.start();
    connect(taskPanel(), &XDownConvertWidget::selectionChanged, this, &MainWindow::on_updateOutSetting);
    connect(taskPanel(), &XDownConvertWidget::taskDataChanged, this, &MainWindow::on_updateOutSetting);
    connect(ui->outSettingFrame, &XOutSettingWidget::savePathChanged, this, &MainWindow::on_outSetting_pathChanged);
    connect(ui->outSettingFrame, &XOutSettingWidget::profileChanged, this, &MainWindow::on_outSetting_profileChanged);
    // setTrayMenuBlocked() removes this connection while a dialog is up and makes it again
    // afterwards.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::trayActive);
    connect(XPref_General::instance(), &XPref_General::dataChanged, this, &MainWindow::on_generalPrefChanged);
    connect(OxSkinItemModel::instance(), &OxSkinItemModel::skinChanged, this, &MainWindow::onSkinChanged);
    if (OxApplication* app = OxApplication::instance()) {
        connect(app, &OxApplication::messageReceived, this, &MainWindow::on_messageRecv);
        // Ended from outside: no question, but the status line stops as on
        // any other way out.
        connect(app, &OxApplication::terminationRequested, this, [this] { m_statusTimer.stop(); });
    }
}

// arguments() begins with the program name, so a size above 1 means something was passed. Only the
// last argument is used as the address: with "app a b" the dialog is given b. Hiding at startup
// applies only to a start without arguments, and it is queued, since a caller that shows the
// window after construction would undo an earlier hide.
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
    // A size kept from a bigger screen, or the default one on a small
    // screen, would leave the status line below the edge.
    // The drop zone goes beside the window where the window finally is.
    OxScreenFit::keepOnScreen(widgetFrame(), [this] { placeDropZone(); });
    // Waits for initAll(), since createFeedDialog() has registered the dialog with the position
    // manager.
    if (m_feedDialog && feedDialogVisible())
        m_feedDialog->show(true);
}

void MainWindow::placeDropZone()
{
    QWidget* frame = widgetFrame();
    if (!m_dropZone || !frame)
        return;
    QRect window = frame->frameGeometry();
    // The panel's position is relative to its parent, while the frame's rectangle is in screen
    // coordinates; mapToGlobal() brings both into the same system.
    QRect list(taskPanel()->mapToGlobal(QPoint(0, 0)), taskPanel()->size());
    // The window manager may not have maximized it yet: the window will
    // take the whole area, and its task panel all the room it gains.
    if ((frame->isMaximized() || frame->isFullScreen()) && frame->screen()) {
        const QRect area = frame->screen()->availableGeometry();
        // With a frame of 800x600 at (100,50) and an area of 1920x1040 at (0,0), the list moves by
        // (-100,-50) and grows by 1120x440. When the frame already fills the area, both
        // corrections are zero.
        list.translate(area.topLeft() - window.topLeft());
        list.setSize(list.size() + area.size() - window.size());
        window = area;
    }
    m_dropZone->placeClearOf(window, list);
}

namespace {
// A negative value means no override, and trayAvailable() asks the desktop. From 0 up the value
// replaces that answer, with 1 for a tray and any other number for none.
int g_trayAvailableForTesting = -1;
}

void MainWindow::setTrayAvailableForTesting(int available) { g_trayAvailableForTesting = available; }

bool MainWindow::trayAvailable()
{
    if (g_trayAvailableForTesting >= 0)
        return g_trayAvailableForTesting == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::on_autoHide()
{
    // Hidden only where the tray icon can bring it back.
    if (trayAvailable())
        window()->hide();
}

// Climbs the chain of QObject parents to its root. An object without a parent is its own root, and
// null gives null.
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
    // Whoever starts the program again wants to see it, also when it was
    // hidden to the tray.
    if (auto* top = qobject_cast<QWidget*>(topLevelParent(this))) {
        if (top->isMinimized()) {
            if (top->windowState() & Qt::WindowMaximized)
                top->showFullScreen();
            else
                top->showNormal();
        } else if (top->isHidden()) {
            top->show();
        }
        // Above the other windows, without staying on top.
        top->raise();
        top->activateWindow();
    }
    // The address is everything after the marker, which is five characters long and needs some
    // text in front of it. In "app-url,abc" the marker is at 3, so mid(8) gives abc. A message
    // without the marker only brings the window forward.
    const int at = message.indexOf(QLatin1String("-url,"));
    if (at <= 0)
        return;
    showCreateDialog(message.mid(at + 5));
}

// The login check comes first, so when the tip is shown for the given address no dialog opens. The
// tray and the drop zone stay blocked until the dialog is done and its task has been handed to the
// panel.
void MainWindow::showCreateDialog(const QString& url)
{
    setTrayMenuBlocked(true);
    XDownConvertWidget* panel = taskPanel();
    if (!panel->showLoginTipIfNeeded(url)) {
        // Emitted before exec(), which does not return until the dialog closes; listeners would
        // otherwise hear of the request only after the fact.
        emit createDialogRequested(url);
        XCreateTaskDialog dialog(this);
        dialog.setUrl(url);
        dialog.exec();
        // The result of exec() is not looked at: getTaskInput() tells whether there is a task to
        // create, and input is used only when it returns true.
        TaskInput input;
        // The address typed into the dialog may be the login site's.
        if (dialog.getTaskInput(input) && !panel->showLoginTipIfNeeded(input.url))
            panel->createDownloadTask({input});
    }
    setTrayMenuBlocked(false);
}

XDownConvertWidget* MainWindow::taskPanel() const { return ui->downConvertWidget; }

bool MainWindow::checkDiskSpace(const QString& path) { return TaskIntake::checkDiskSpace(path); }

// Addresses from the feed pages go to the panel without the create dialog.
void MainWindow::on_createDownload(const QStringList& urls)
{
    taskPanel()->createDownloadTask(TaskIntake::downloadInputs(urls, taskPanel()));
}

void MainWindow::on_actionNewConvert_triggered(bool)
{
    setTrayMenuBlocked(true);
    TaskIntake::newConvert(taskPanel(), this);
    setTrayMenuBlocked(false);
}

// Qt delivers a drop only where the drag was accepted on entry. Links and files usually arrive as
// text/uri-list, an address selected in a text as text/plain.
void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain"))
        || event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // Qt gives a null source for a drag that began in another program, so the source tells such
    // drags from those within this one.
    TaskIntake::dropMimeData(event->mimeData(), event->source(), taskPanel(), this);
}

// While blocked, the tray icon has no menu and ignores double-clicks, and the drop zone is
// disabled. This is a switch and not a counter: the first unblock ends the block, however many
// calls asked for it.
void MainWindow::setTrayMenuBlocked(bool blocked)
{
    if (!m_trayIcon)
        return;
    if (blocked) {
        m_trayIcon->setContextMenu(nullptr);
        disconnect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::trayActive);
    } else {
        m_trayIcon->setContextMenu(m_trayIconMenu);
        // Unique: an unblock without a block must not double the toggle.
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::trayActive, Qt::UniqueConnection);
    }
    if (m_dropZone)
        m_dropZone->setEnabled(!blocked);
}

// Acts on the top-level window, which need not be this widget. Minimized has to be tested first,
// because Qt counts a minimized window as visible and the last branch would hide it instead of
// bringing it back.
void MainWindow::toggleMe()
{
    QWidget* top = window();
    if (top->isMinimized()) {
        top->showNormal();
        top->activateWindow();
        top->raise();
    } else if (!top->isVisible()) {
        top->show();
        top->activateWindow();
        top->raise();
    } else {
        top->hide();
    }
}

void MainWindow::trayActive(QSystemTrayIcon::ActivationReason reason)
{
    // A single click does nothing and a right-click opens the menu.
    if (reason != QSystemTrayIcon::DoubleClick)
        return;
    toggleMe();
    // Checked after the toggle, so it applies only when the double-click has brought the window
    // up. Hiding the window leaves the drop zone as it is.
    if (window()->isVisible() && m_dropZone && !m_dropZone->isVisible() && XPref_General::instance()->showDropZone())
        on_actionDropZone_triggered(true);
}

void MainWindow::on_showStatusInfo()
{
    // The selected tasks are being changed from the output bar right now.
    if (m_updatingOutSetting)
        return;
    const TaskStatistics stats = XTaskContrl::instance()->getStatistics();
    const QString speed = QString::number(stats.downloadSpeed) + tr("KB/s");
    QString text;
    // Each arg() fills the lowest-numbered marker still left, so the calls must follow the
    // numbering. A translation may still put the markers in another order.
    if (EditionFlags::downloadOnly())
        text = tr("Downloading Speed: %1; Total: %2 item(s); Paused: %3 item(s)")
                   .arg(speed)
                   .arg(stats.downloadingNum)
                   .arg(stats.pausedNum);
    else
        text = tr("Downloading Speed: %1; Total: %2 item(s); Converting: %3 item(s); Paused: %4 item(s)")
                   .arg(speed)
                   .arg(stats.downloadingNum)
                   .arg(stats.convertingNum)
                   .arg(stats.pausedNum);
    ui->statusFrame->setStatus(text, stats.averageProgress);
    if (m_dropZone) {
        // Refreshed before statusInfo() is read, so that the tray tooltip gets the text of this
        // tick and not of the one before.
        m_dropZone->updateStatusInfo();
        if (m_trayIcon)
            m_trayIcon->setToolTip(m_dropZone->statusInfo());
    }
}

void MainWindow::on_actionNewDownload_triggered(bool) { showCreateDialog(QString()); }

void MainWindow::on_actionSetting_triggered(bool)
{
    setTrayMenuBlocked(true);
    auto* dialog = new XPreferenceDialog(this, Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    if (EditionFlags::siteLogin())
        dialog->setMyFixedSize(572, 586);
    else
        dialog->setMyFixedSize(532, 522);
    dialog->setObjectName(QStringLiteral("preferenceDialog"));
    // The dialog deletes itself when it closes, so the pointer must not be used after exec()
    // returns.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
    setTrayMenuBlocked(false);
}

// Slots of this form are connected by name in setupUi(), as on_<object name>_<signal>. Renaming an
// action in the form or a slot here breaks the link without a compile error.
void MainWindow::on_actionStartOnce_triggered(bool) { taskPanel()->start(); }
void MainWindow::on_actionPauseOnce_triggered(bool) { taskPanel()->pause(); }
void MainWindow::on_actionStopOnce_triggered(bool) { taskPanel()->stop(); }
void MainWindow::on_actionStartAll_triggered(bool) { taskPanel()->startAll(); }
void MainWindow::on_actionPauseAll_triggered(bool) { taskPanel()->pauseAll(); }
void MainWindow::on_actionStopAll_triggered(bool) { taskPanel()->stopAll(); }
void MainWindow::on_actionDelete_triggered(bool) { taskPanel()->delSelectedTask(); }
void MainWindow::on_actionSelectAll_triggered(bool) { taskPanel()->selectAll(); }
void MainWindow::on_actionClearFinished_triggered(bool) { taskPanel()->removeFinished(); }
void MainWindow::on_actionRename_triggered(bool) { taskPanel()->rename(); }
void MainWindow::on_actionProperty_triggered(bool) { taskPanel()->showProperty(); }

// Commands for chosen tasks need a selection as well as the panel's consent, while those for all
// tasks ask the panel alone. Changes made from the output bar are skipped here, as each of them
// may be reported back.
void MainWindow::on_taskTableView_SelectionChanged()
{
    if (m_updatingOutSetting)
        return;
    const XDownConvertWidget* panel = taskPanel();
    const bool selected = panel->selectedCount() >= 1;
    ui->actionStartOnce->setEnabled(selected && panel->canStartSelected());
    ui->actionPauseOnce->setEnabled(selected && panel->canPauseSelected());
    ui->actionStopOnce->setEnabled(selected && panel->canStopSelected());
    ui->actionDelete->setEnabled(selected);
    ui->actionStartAll->setEnabled(panel->canStartAll());
    ui->actionPauseAll->setEnabled(panel->canPauseAll());
    ui->actionStopAll->setEnabled(panel->canStopAll());
    ui->actionProperty->setEnabled(panel->canShowPropertySelected());
    ui->actionSelectAll->setEnabled(panel->hasTasks());
    ui->actionRename->setEnabled(panel->singleSelectedEnded());
    ui->actionClearFinished->setEnabled(panel->canClearFinished());
    ui->actionPlayVideo->setEnabled(panel->canPlaySelected());
}

void MainWindow::on_actionPlayVideo_triggered(bool) { taskPanel()->playFile(); }

void MainWindow::on_actionTableList_triggered(bool) { taskPanel()->setListView(true); }

void MainWindow::on_actionIconList_triggered(bool) { taskPanel()->setListView(false); }

// Checking one action of the exclusive group unchecks another, and only the checked one may set
// the option. The value kept is the action's object name.
void MainWindow::setFinishOption(const QString& option, bool checked)
{
    if (checked)
        setTaskFinishOption(option);
}

void MainWindow::on_actionFinishNone_triggered(bool checked) { setFinishOption(QStringLiteral("actionFinishNone"), checked); }
void MainWindow::on_actionFinishQuit_triggered(bool checked) { setFinishOption(QStringLiteral("actionFinishQuit"), checked); }
void MainWindow::on_actionFinishShutdown_triggered(bool checked)
{
    setFinishOption(QStringLiteral("actionFinishShutdown"), checked);
}
void MainWindow::on_actionFinishSleep_triggered(bool checked) { setFinishOption(QStringLiteral("actionFinishSleep"), checked); }
void MainWindow::on_actionFinishStandby_triggered(bool checked)
{
    setFinishOption(QStringLiteral("actionFinishStandby"), checked);
}

void MainWindow::on_actionBrowser_triggered(bool) { toggleFeedDialog(); }

void MainWindow::on_updateOutSetting()
{
    if (m_updatingOutSetting)
        return;
    XDownConvertWidget* panel = taskPanel();
    XOutSettingWidget* bar = ui->outSettingFrame;
    // With nothing selected the bar leaves task mode and returns before the paths and profiles are
    // read.
    if (panel->selectedCount() < 1) {
        bar->setTaskMode(false);
        bar->enableSetting(true, false);
        return;
    }
    bar->setTaskMode(true);
    bar->enableSetting(panel->allSelectedStoppedOrFailed(), panel->selectedConvertTaskCount() == 0);
    const QStringList paths = panel->selectedSavePaths();
    const QStringList profiles = panel->selectedProfileIds();
    if (!paths.isEmpty() && !profiles.isEmpty()) {
        // A selection of several tasks shows the path and profile that come first in the lists,
        // even when the others differ.
        bar->setSavePath(paths.first());
        bar->setProfile(profiles.first());
    }
}

void MainWindow::on_outSetting_pathChanged(const QString& path)
{
    // The tasks' own change reports must not reload the bar meanwhile.
    m_updatingOutSetting = true;
    taskPanel()->setSelectedSavePath(path);
    m_updatingOutSetting = false;
}

void MainWindow::on_outSetting_profileChanged(const QString& profileId)
{
    // The same guard as for the path. It covers reports that arrive during the call; one queued
    // for later would find the flag cleared and refresh the bar as usual.
    m_updatingOutSetting = true;
    taskPanel()->setSelectedProfileId(profileId);
    m_updatingOutSetting = false;
}

void MainWindow::activateWindowOf(QWidget* window)
{
    if (window)
        QApplication::setActiveWindow(window);
}

// Posted from resizeEvent so the resize runs after the layout has settled.
static const QEvent::Type ToolbarSizeEvent = QEvent::Type(1135);

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // An odd width needs no correction, which also ends the cycle: if a window grows from 800 to
    // 801 and its middle frame from 300 to 301, the resize event that follows posts nothing.
    if (ui->frmToolBarMid->width() % 2 == 0)
        QCoreApplication::postEvent(this, new QEvent(ToolbarSizeEvent));
}

// Picks out the event posted by resizeEvent() and passes everything else to the base class, which
// the window's normal handling depends on. Qt owns a posted event and deletes it after delivery,
// so it is not deleted here.
bool MainWindow::event(QEvent* event)
{
    if (event->type() == ToolbarSizeEvent) {
        event->accept();
        onToolbarSize();
        return true;
    }
    return OxMainWindow::event(event);
}

void MainWindow::onToolbarSize()
{
    // The skin's tool-bar pictures line up only at an odd middle width.
    QWidget* frame = widgetFrame();
    // A resize would take a full-screen window out of that state as well.
    if (ui->frmToolBarMid->width() % 2 != 0 || !frame || frame->isMaximized() || frame->isFullScreen())
        return;
    // A tool bar squeezed below its least width keeps its middle frame at
    // the minimum: one more pixel would not reach it, and the window would
    // creep wider on every resize until the bar fits.
    if (ui->frmMainToolBar->width() < ui->frmMainToolBar->minimumSizeHint().width())
        return;
    QWidget* top = window();
    // One pixel less where one more would push the frame off the screen,
    // and while the window manager has not yet told the frame: the window
    // alone can seem to have room its frame has not.
    const QScreen* screen = QGuiApplication::screenAt(top->frameGeometry().center());
    // The two rectangles are equal until the frame is known, and then a window on a known screen
    // counts as having no room.
    const bool framed = top->frameGeometry() != top->geometry();
    const bool room
        = !screen || (framed && top->frameGeometry().right() + 1 <= screen->availableGeometry().right());
    // On a screen whose last usable column is 1919, a frame ending at 1918 still grows, and one
    // ending at 1919 shrinks. A window already at its minimum width grows in any case, since it
    // cannot get narrower.
    const int width = room || top->width() - 1 < top->minimumWidth() ? top->width() + 1 : top->width() - 1;
    top->resize(width, top->height());
}

// The hide/show action is made in code and not in the form, so retranslateUi() does not reach it
// and its text is set again here.
void MainWindow::retranslate()
{
    ui->retranslateUi(this);
    if (m_hideShowAction)
        m_hideShowAction->setText(tr("&Hide/Show %1").arg(OxPref::instance()->product_name()));
    OxMainWindow::retranslate();
}

void MainWindow::onSkinChanged(OxSkin*) {}

// Answers true without a question when no task is downloading, converting or paused. Paused tasks
// count too, though nothing is running for them. closeEvent() and on_fileExit() both ask here
// before they let the base class go on.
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
        // An ignored close event keeps the window open. The status timer is stopped only after
        // consent, so a refused exit leaves the status line running.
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
    // Stopped before the base class begins to leave, so that no status refresh comes in during the
    // shutdown.
    m_statusTimer.stop();
    OxMainWindow::on_fileExit();
}

void MainWindow::on_helpAbout()
{
    // No second command from the tray or the drop zone while the box is up.
    setTrayMenuBlocked(true);
    OxMainWindow::on_helpAbout();
    // This order protects the box only as long as the base call does not return before the box is
    // closed.
    setTrayMenuBlocked(false);
}
