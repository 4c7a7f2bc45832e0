#pragma once

#include "TaskInput.h"
#include "TaskRowStates.h"

#include <QFrame>
#include <QModelIndex>
#include <QStringList>
#include <QTimer>

namespace Ui { class XDownConvertWidget; }
class OxSkin;
class QMenu;
class XFilterProxyModel;
class XTask;
class XTaskModel;
class XWebView;
class VisibleRowEditors;

// The task panel: the category list on the left, and on the right either
// the mini browser or the task table (rows or thumbnail cards). It owns the
// task model and its category filter, creates the hidden view in which
// pages are captured, and is where every new task enters the list.
class XDownConvertWidget : public QFrame
{
    Q_OBJECT
public:
    // Rows of the category list.
    enum CategoryRow { BrowserRow = 0, AllRow, DownloadingRow, DownloadedRow, ConvertingRow, FinishedRow };
    static constexpr int AutoStartDelayMs = 1000;

    explicit XDownConvertWidget(QWidget* parent = nullptr);
    ~XDownConvertWidget() override;

    void setListView(bool list);
    bool isListView() const;

    XTaskModel* taskModel() const { return m_model; }
    XFilterProxyModel* proxyModel() const { return m_proxy; }
    QWidget* tableView() const;
    XWebView* captureView() const { return m_webView; }

    // True when the login tip was shown and the address must be refused.
    bool showLoginTipIfNeeded(const QString& url);

    // What the actions may do now; false or 0 when nothing applies.
    bool canStartAll() const;
    bool canPauseAll() const;
    bool canStopAll() const;
    bool hasTasks() const;
    bool canClearFinished() const;
    int selectedCount() const;
    bool canStartSelected() const;
    bool canPauseSelected() const;
    bool canStopSelected() const;
    bool canPlaySelected() const;
    bool canShowPropertySelected() const;
    bool singleSelectedEnded() const;
    bool allSelectedStoppedOrFailed() const;
    int selectedConvertTaskCount() const;

    QModelIndexList selectedRows() const;
    QList<XTask*> selectedTasks() const;
    QStringList selectedSavePaths() const;
    QStringList selectedProfileIds() const;
    void setSelectedSavePath(const QString& path);
    void setSelectedProfileId(const QString& id);

signals:
    void selectionChanged();
    void taskDataChanged();

public slots:
    void createDownloadTask(const TaskInputList& inputs);
    void createConvertTask(const TaskInputList& inputs);

    void start();
    void stop();
    void pause();
    void startAll();
    void stopAll();
    void pauseAll();
    void delSelectedTask();
    void removeFinished();
    void selectAll();
    void playFile();
    void showProperty();
    void rename();
    void openUrl(XTask* task);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void updateTaskListWidget();
    void setFilterType(int row);
    void switchTaskView();
    void on_taskAdded(const QModelIndex& parent, int first, int last);
    void on_taskRemoved(const QModelIndex& parent, int first, int last);
    void on_taskDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void on_skinChanged(OxSkin* skin);
    void on_loginWeb(int error);
    void on_tasksFinished();
    void on_tasksTerminated();
    void on_downloadFromMiniBrowser(const QString& url);
    void on_downloadCapturedFromMiniBrowser(const QString& url);
    void showTipForloginWeb();
    void showPowerSettings();

private:
    void initTaskTypeList();
    void fitTaskTypeList();
    void initTaskTable();
    void initContextMenu();
    void initWebSettings();
    void initLoginWebView();
    void scheduleAutoStart();
    void applyColumnVisibility(bool list);
    void openEditors(int first, int last);
    QWidget* frameWindow() const;
    // Starts the tasks unless the user must first fix the power settings.
    bool startTasks(const QList<XTask*>& tasks, bool restart = false);
    // The tasks of the rows the current category shows.
    QList<XTask*> listedTasks() const;
    // The task of the only selected row, or null.
    XTask* singleSelectedTask() const;
    bool askYesNo(const QString& text);
    void refreshRows();

    // While one lives, the counts and the change notices wait for its end.
    // A change of many tasks at once holds the row moves too: instead of
    // moving each row as its status changes, the rows are filtered and
    // sorted once, when the last hold that holds them goes.
    class RefreshHold
    {
    public:
        enum Moves { MovesFollow, MovesHeld };
        explicit RefreshHold(XDownConvertWidget* panel, Moves moves = MovesFollow);
        // Holds the moves when the change may touch more than a few tasks.
        RefreshHold(XDownConvertWidget* panel, int tasks);
        ~RefreshHold();
        RefreshHold(const RefreshHold&) = delete;
        RefreshHold& operator=(const RefreshHold&) = delete;

    private:
        XDownConvertWidget* m_panel;
        Moves m_moves;
    };
    void holdMoves();
    void releaseMoves();

    Ui::XDownConvertWidget* ui;
    XTaskModel* m_model = nullptr;
    XFilterProxyModel* m_proxy = nullptr;
    XWebView* m_webView = nullptr;
    QMenu* m_contextMenu = nullptr;
    VisibleRowEditors* m_editors = nullptr;
    TaskRowStates m_rowStates;
    int m_refreshHold = 0;
    int m_movesHeld = 0;
    bool m_refreshPending = false;
    bool m_dataChangePending = false;
    bool m_countsPending = false;
    QTimer m_dataChangeNotice;
};
