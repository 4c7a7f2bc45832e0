#pragma once

#include "OxMainWindow.h"

#include <QSystemTrayIcon>
#include <QTimer>

class OxSkin;
class QActionGroup;
class QMenu;
class XDownConvertWidget;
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
    XDownConvertWidget* taskPanel() const;

    // True means go on: enough free space at path, or the user chose to
    // create the tasks anyway.
    static bool checkDiskSpace(const QString& path);

public slots:
    void initPosManager();
    void on_messageRecv(const QString& message);
    void on_autoHide();
    void on_fileExit() override;
    void on_helpAbout() override;
    void showCreateDialog(const QString& url);
    void on_createDownload(const QStringList& urls);
    void on_actionNewConvert_triggered();
    void onSkinChanged(OxSkin* skin);
    // The feed browser hid or showed itself.
    void onFeedDialogHide(bool hide);

signals:
    // The New Download dialog is about to open with this address.
    void createDialogRequested(const QString& url);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createTrayIcon();
    // The feed browser, only in the edition that has it.
    void createFeedDialog();
    void connectSignals();
    // While the task dialogs are open the tray has no menu and the drop
    // zone takes nothing.
    void setModalGuard(bool on);

    Ui::MainWindow* ui = nullptr;
    QWidget* m_dropZone = nullptr;       // the floating drop zone, when built
    QActionGroup* m_viewGroup = nullptr;
    QActionGroup* m_finishGroup = nullptr;
    QAction* m_hideShowAction = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayIconMenu = nullptr;
    bool m_updatingOutSetting = false;
    QTimer m_statusTimer;
    XFeedDialog* m_feedDialog = nullptr; // the feed browser, in editions with it
};
