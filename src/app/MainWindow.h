#pragma once

#include "OxMainWindow.h"

#include <QSystemTrayIcon>
#include <QTimer>

class OxSkin;
class QActionGroup;
class QMenu;
class XDownConvertWidget;
class XDropZone;
class XFeedDialog;
namespace Ui { class MainWindow; }

// The program's main window: the task panel and its bars inside the
// framework's frame, the tray icon, start arguments, messages from a
// second start and the exit question.
class MainWindow : public OxMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // True when the program may end: no task downloads, converts or is
    // paused, or the user said Yes.
    bool confirmExit();
    void processStartArguments();

    // The last ancestor without a parent (the object itself when it has
    // none; null for null).
    static QObject* topLevelParent(QObject* object);

    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    // Whether the desktop shows tray icons; 1 or 0 from tests, -1 to ask
    // the desktop again.
    static void setTrayAvailableForTesting(int available);
    static bool trayAvailable();
    XDownConvertWidget* taskPanel() const;

    // True means go on: enough free space at path, or the user chose to
    // create the tasks anyway.
    static bool checkDiskSpace(const QString& path);

    // Handlers of the task panel's and the output bar's reports. Plain
    // functions, so the form's by-name connections leave them alone.
    // The task commands follow what the selection allows.
    void on_taskTableView_SelectionChanged();
    // The output settings bar follows the selection, and its changes go to
    // the selected tasks.
    void on_updateOutSetting();
    void on_outSetting_pathChanged(const QString& path);
    void on_outSetting_profileChanged(const QString& profileId);

public slots:
    void initPosManager();
    void on_messageRecv(const QString& message);
    void on_autoHide();
    void on_fileExit() override;
    void on_helpAbout() override;
    void showCreateDialog(const QString& url);
    void on_createDownload(const QStringList& urls);
    void onSkinChanged(OxSkin* skin);
    // The feed browser hid or showed itself.
    void onFeedDialogHide(bool hide);
    void on_actionDropZone_triggered(bool checked = false);
    void on_generalPrefChanged();
    void toggleFeedDialog();

    // Actions of the form, connected by object name.
    void on_actionNewDownload_triggered(bool checked = false);
    void on_actionNewConvert_triggered(bool checked = false);
    void on_actionSetting_triggered(bool checked = false);
    void on_actionStartOnce_triggered(bool checked = false);
    void on_actionPauseOnce_triggered(bool checked = false);
    void on_actionStopOnce_triggered(bool checked = false);
    void on_actionStartAll_triggered(bool checked = false);
    void on_actionPauseAll_triggered(bool checked = false);
    void on_actionStopAll_triggered(bool checked = false);
    void on_actionDelete_triggered(bool checked = false);
    void on_actionSelectAll_triggered(bool checked = false);
    void on_actionClearFinished_triggered(bool checked = false);
    void on_actionRename_triggered(bool checked = false);
    void on_actionProperty_triggered(bool checked = false);
    void on_actionPlayVideo_triggered(bool checked = false);
    void on_actionTableList_triggered(bool checked = false);
    void on_actionIconList_triggered(bool checked = false);
    void on_actionFinishNone_triggered(bool checked = false);
    void on_actionFinishQuit_triggered(bool checked = false);
    void on_actionFinishShutdown_triggered(bool checked = false);
    void on_actionFinishSleep_triggered(bool checked = false);
    void on_actionFinishStandby_triggered(bool checked = false);
    void on_actionBrowser_triggered(bool checked = false);

    // Makes a window (when there is one) the application's active window.
    void activateWindowOf(QWidget* window);
    // Keeps the middle tool-bar frame at an odd width.
    void onToolbarSize();

    // Hides the window, or brings it back when hidden or minimized.
    void toggleMe();
    void trayActive(QSystemTrayIcon::ActivationReason reason);
    // Speed and counts in the status line and the tray tool tip.
    void on_showStatusInfo();

    // While a dialog of ours is open the tray has no menu and ignores
    // double-clicks, and the drop zone takes nothing.
    void setTrayMenuBlocked(bool blocked);

    void retranslate() override;

signals:
    // The New Download dialog is about to open with this address.
    void createDialogRequested(const QString& url);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Task commands stay off until the task panel first reports.
    void disableTaskActions();
    void setActionIcons();
    void initToolButtons();
    void createHideShowAction();
    void createTrayIcon();
    // The feed browser, only in the edition that has it.
    void createFeedDialog();
    void createDropZone();
    // The drop zone's first place keeps clear of this window and its buttons.
    void placeDropZone();
    void connectSignals();
    void setFinishOption(const QString& option, bool checked);
    QAction* formAction(const char* name) const;

    Ui::MainWindow* ui = nullptr;
    XDropZone* m_dropZone = nullptr;     // the floating drop zone
    QActionGroup* m_viewGroup = nullptr;
    QActionGroup* m_finishGroup = nullptr;
    QAction* m_hideShowAction = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayIconMenu = nullptr;
    bool m_updatingOutSetting = false;
    QTimer m_statusTimer;
    XFeedDialog* m_feedDialog = nullptr; // the feed browser, in editions with it
};
