#include "XDownConvertWidget.h"
#include "ui_XDownConvertWidget.h"

#include "EditionFlags.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "OxSkin.h"
#include "SharedHelpers.h"
#include "XFilterProxyModel.h"
#include "XJsTasksManager.h"
#include "XPref_General.h"
#include "XPrefUiState.h"
#include "XStatusDelegate.h"
#include "XTableItemDelegate.h"
#include "XThumbnailEditorDelegate.h"
#include "XTask.h"
#include "XTaskContrl.h"
#include "XTaskModel.h"
#include "XUrlCapture.h"
#include "VisibleRowEditors.h"
#include "XWebView.h"
#include "XWebWrapFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QWebFrame>
#include <QWebSettings>

namespace {

struct CategoryInfo
{
    const char* label;
    const char* icon;
    int filter;     // the category the proxy keeps; 0: the mini browser
    int countMask;  // the categories its count takes in: those it shows
};

const CategoryInfo Categories[] = {
    {QT_TRANSLATE_NOOP("XTaskList", "Browser"), "/browser_p.png", 0, 0},
    {QT_TRANSLATE_NOOP("XTaskList", "All"), "/all_p.png", TaskCategoryAll, TaskCategoryAnyVisible},
    {QT_TRANSLATE_NOOP("XTaskList", "Downloading"), "/downloading_p.png", TaskCategoryDownloading,
     TaskCategoryDownloading},
    {QT_TRANSLATE_NOOP("XTaskList", "Downloaded"), "/downloaded_p.png", TaskCategoryDownloaded, TaskCategoryDownloaded},
    {QT_TRANSLATE_NOOP("XTaskList", "Converting"), "/converting_p.png", TaskCategoryConverting, TaskCategoryConverting},
    {QT_TRANSLATE_NOOP("XTaskList", "Finished"), "/finished_p.png", TaskCategoryConverted, TaskCategoryConverted},
};
constexpr int CategoryCount = int(sizeof(Categories) / sizeof(Categories[0]));
constexpr int DownloadOnlyCategoryCount = 4;

constexpr int StatusIconColumn = XTaskModel::StatusIconColumn;
constexpr int ProfileColumn = XTaskModel::ProfileColumn;
constexpr int UrlColumn = XTaskModel::UrlColumn;
constexpr int StatusColumn = XTaskModel::StatusColumn;
constexpr int TaskTypeListWidth = 130;
constexpr int TitleColumn = XTaskModel::TitleColumn;
constexpr int DurationColumn = XTaskModel::DurationColumn;
constexpr int FileSizeColumn = XTaskModel::FileSizeColumn;
constexpr int DurationColumnWidth = 70;
constexpr int FileSizeColumnWidth = 80;
constexpr int StatusColumnWidth = 130;
constexpr int ThumbnailColumn = XTaskModel::ThumbnailViewColumn;
constexpr int ColumnCount = XTaskModel::ColumnCount;
constexpr int ListRowHeight = 26;
constexpr int CardRowHeight = 155;

// A narrow column is at least as wide as its title and sort arrow need, so
// a larger font or a longer translation never cuts the title.
int sectionWidth(const QHeaderView* header, int column, int least)
{
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = column;
    option.text = header->model()->headerData(column, Qt::Horizontal).toString();
    option.sortIndicator = QStyleOptionHeader::SortDown;
    const QSize size = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
    return qMax(least, size.width());
}
// Progress and the like change many times a second in a long list: what
// listens to the panel's changes (the tool bar's states look at the whole
// list) hears of them at most this often.
constexpr int DataChangeNoticeMs = 200;
// Up to this many status changes at once move their rows one by one; more
// are cheaper sorted once.
constexpr int MovesOneByOneUpTo = 16;

} // namespace

XDownConvertWidget::XDownConvertWidget(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::XDownConvertWidget)
{
    ui->setupUi(this);
    m_dataChangeNotice.setSingleShot(true);
    m_dataChangeNotice.setInterval(DataChangeNoticeMs);
    connect(&m_dataChangeNotice, &QTimer::timeout, this, &XDownConvertWidget::taskDataChanged);
    initTaskTypeList();
    initTaskTable();
    initContextMenu();
    initWebSettings();
    initLoginWebView();
    // The mini browser's two ways of handing a video to the task list.
    connect(ui->webWrapView, &XWebWrapFrame::downloadPageUrl, this, &XDownConvertWidget::on_downloadFromMiniBrowser);
    connect(ui->webWrapView, &XWebWrapFrame::downloadCapturedUrl, this,
            &XDownConvertWidget::on_downloadCapturedFromMiniBrowser);
    scheduleAutoStart();
}

XDownConvertWidget::~XDownConvertWidget()
{
    // The views go with the panel: no point in moving their rows.
    ++m_refreshHold;
    holdMoves();
    XTaskContrl::instance()->stopAllTasks();
    XUrlCapture::instance()->clearLoginReply();
    // The bridge outlives the panel: it must not keep reaching the model
    // that goes with it.
    XJsTasksManager::instance()->setTaskModel(nullptr);
    delete ui;
}

QWidget* XDownConvertWidget::tableView() const
{
    return ui->tableView;
}

void XDownConvertWidget::initTaskTypeList()
{
    ui->listWidget->setObjectName(QStringLiteral("taskTypeList"));
    const int rows = EditionFlags::downloadOnly() ? DownloadOnlyCategoryCount : CategoryCount;
    const QString skin = OxPref::instance()->skinDir();
    for (int row = 0; row < rows; ++row) {
        auto* item = new QListWidgetItem(QCoreApplication::translate("XTaskList", Categories[row].label));
        item->setIcon(QIcon(skin + QLatin1String(Categories[row].icon)));
        ui->listWidget->addItem(item);
    }
    ui->listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitTaskTypeList();
    connect(ui->listWidget, &QListWidget::currentRowChanged, this, &XDownConvertWidget::setFilterType);
    ui->listWidget->setCurrentRow(BrowserRow);
    ui->webWrapView->show();
    ui->tableView->hide();
}

void XDownConvertWidget::fitTaskTypeList()
{
    // Every label in full, with room for three-digit counts in the current
    // language so that the list does not widen at every new task; never
    // narrower than the form's width.
    QListWidget* list = ui->listWidget;
    const QFontMetrics metrics = list->fontMetrics();
    int widest = 0;
    for (int row = 0; row < list->count(); ++row) {
        const QString text = list->item(row)->text();
        const QString reserved
            = QCoreApplication::translate("XTaskList", Categories[row].label) + QStringLiteral("(999)");
        const int more = qMax(0, metrics.horizontalAdvance(reserved) - metrics.horizontalAdvance(text));
        widest = qMax(widest, list->sizeHintForIndex(list->model()->index(row, 0)).width() + more);
    }
    int width = widest + 2 * list->spacing() + 2 * list->frameWidth();
    if (list->verticalScrollBar()->isVisible())
        width += list->verticalScrollBar()->sizeHint().width();
    list->setFixedWidth(qMax(TaskTypeListWidth, width));
}

void XDownConvertWidget::initTaskTable()
{
    XMouseEventTableView* table = ui->tableView;
    table->setObjectName(QStringLiteral("taskTable"));
    table->setFocus();
    table->verticalHeader()->hide();

    m_model = new XTaskModel(this);
    XTaskContrl* control = XTaskContrl::instance();
    control->setModel(m_model);
    connect(control, &XTaskContrl::tasksTerminated, this, &XDownConvertWidget::on_tasksTerminated);
    connect(control, &XTaskContrl::tasksFinished, this, &XDownConvertWidget::on_tasksFinished);
    XJsTasksManager::instance()->setTaskModel(m_model);

    m_proxy = new XFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    table->setModel(m_proxy);
    table->setSortingEnabled(true);
    table->sortByColumn(StatusIconColumn, Qt::DescendingOrder);
    // A status change moves its own row, into its place or out of the
    // category: it costs that row, not a sort of the whole list. Changes of
    // many tasks at once hold the moves (RefreshHold) and sort once.
    m_proxy->setDynamicSortFilter(true);

    m_editors = new VisibleRowEditors(table);
    auto* plain = new XTableItemDelegate(table);
    for (int column = StatusIconColumn; column < StatusColumn; ++column)
        table->setItemDelegateForColumn(column, plain);
    table->setItemDelegateForColumn(StatusColumn, new XStatusDelegate(table));
    table->setItemDelegateForColumn(ThumbnailColumn, new XThumbnailEditorDelegate(table));

    switchTaskView();

    connect(table, &QAbstractItemView::doubleClicked, this, &XDownConvertWidget::playFile);
    // Editors follow the rows in sight; the counts follow the whole list,
    // kept by the row states as rows come, change and go.
    m_rowStates.record(m_model, 0, m_model->rowCount() - 1);
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { m_rowStates.record(m_model, first, last); });
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { m_rowStates.forget(m_model, first, last); });
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &XDownConvertWidget::on_taskAdded);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &XDownConvertWidget::on_taskDataChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &XDownConvertWidget::updateTaskListWidget);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &XDownConvertWidget::on_taskRemoved);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &XDownConvertWidget::selectionChanged);
    QTimer::singleShot(0, this, &XDownConvertWidget::taskDataChanged);
    updateTaskListWidget();
    connect(OxSkinItemModel::instance(), &OxSkinItemModel::skinChanged, this, &XDownConvertWidget::on_skinChanged);
}

QWidget* XDownConvertWidget::frameWindow() const
{
    for (QObject* o = parent(); o; o = o->parent()) {
        if (o->isWidgetType() && qstrcmp(o->metaObject()->className(), "OxWidgetFrame") == 0)
            return static_cast<QWidget*>(o);
    }
    return nullptr;
}

void XDownConvertWidget::initContextMenu()
{
    QWidget* frame = frameWindow();
    if (!frame)
        return;
    m_contextMenu = new QMenu(this);
    const auto add = [&](const char* name) {
        if (auto* action = frame->findChild<QAction*>(QLatin1String(name)))
            m_contextMenu->addAction(action);
    };
    add("actionNewDownload");
    if (!EditionFlags::downloadOnly())
        add("actionNewConvert");
    m_contextMenu->addSeparator();
    add("actionDelete");
    add("actionRename");
    m_contextMenu->addSeparator();
    add("actionStartAll");
    add("actionPauseAll");
    add("actionStopAll");
    m_contextMenu->addSeparator();
    add("actionClearFinished");
    m_contextMenu->addSeparator();
    add("actionPlayVideo");
    add("actionProperty");
    ui->tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->tableView->addActions(m_contextMenu->actions());
}

void XDownConvertWidget::initWebSettings()
{
    QWebSettings* settings = QWebSettings::globalSettings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::PluginsEnabled, true);
    settings->setAttribute(QWebSettings::AutoLoadImages, false);
    settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
}

void XDownConvertWidget::initLoginWebView()
{
    m_webView = new XWebView(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    // Pages load here only to reveal their stream requests; never shown.
    m_webView->setMaximumHeight(0);
    m_webView->setMinimumHeight(0);
    m_webView->setMaximumWidth(1);
    m_webView->page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    m_webView->page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    XUrlCapture* capture = XUrlCapture::instance();
    connect(capture, &XUrlCapture::loginFailed, this, &XDownConvertWidget::on_loginWeb);
    capture->setWebView(m_webView);
    // The browser frame joins here once the mini browser exists.
}

void XDownConvertWidget::scheduleAutoStart()
{
    // A task that failed is unfinished too, and is tried again.
    const bool unfinished
        = m_proxy->countOfCategory(TaskCategoryDownloading | TaskCategoryConverting | TaskCategoryFailed) > 0;
    if (unfinished && XPref_General::instance()->autoTask())
        QTimer::singleShot(AutoStartDelayMs, this, &XDownConvertWidget::startAll);
}

void XDownConvertWidget::updateTaskListWidget()
{
    const QVector<int>& counts = m_rowStates.categoryCounts();
    for (int row = 0; row < ui->listWidget->count(); ++row) {
        QString text = QCoreApplication::translate("XTaskList", Categories[row].label);
        if (row != BrowserRow && m_proxy)
            text += QStringLiteral("(%1)").arg(XTaskModel::countIn(counts, Categories[row].countMask));
        ui->listWidget->item(row)->setText(text);
    }
    fitTaskTypeList();
    m_dataChangeNotice.stop(); // told now
    emit taskDataChanged();
}

void XDownConvertWidget::setFilterType(int row)
{
    if (row == BrowserRow) {
        ui->webWrapView->show();
        ui->tableView->hide();
        return;
    }
    ui->webWrapView->hide();
    ui->tableView->show();
    if (m_proxy) {
        const int filter = row > BrowserRow && row < CategoryCount ? Categories[row].filter
                                                                   : int(TaskCategoryAll);
        m_proxy->setFilterType(filter);
        ui->tableView->clearSelection();
    }
    ui->tableView->setFocus();
}

bool XDownConvertWidget::isListView() const
{
    return taskViewType() == 1;
}

void XDownConvertWidget::applyColumnVisibility(bool list)
{
    XMouseEventTableView* table = ui->tableView;
    for (int column = 0; column < ColumnCount; ++column) {
        bool shown;
        if (list)
            shown = column < UrlColumn || column == StatusColumn;
        else
            shown = column == ThumbnailColumn;
        if (list && column == ProfileColumn && EditionFlags::downloadOnly())
            shown = false;
        table->setColumnHidden(column, !shown);
    }
    if (list)
        table->horizontalHeader()->resizeSection(ThumbnailColumn, 0);
    else
        table->horizontalHeader()->resizeSection(ThumbnailColumn, 20);
}

void XDownConvertWidget::switchTaskView()
{
    const bool list = isListView();
    m_model->setListView(list);
    const int rows = m_proxy->rowCount();
    XMouseEventTableView* table = ui->tableView;
    QHeaderView* header = table->horizontalHeader();
    table->setShowGrid(list);
    header->setVisible(list);
    applyColumnVisibility(list);
    if (list) {
        header->setSectionResizeMode(StatusIconColumn, QHeaderView::Fixed);
        header->resizeSection(StatusIconColumn, ListRowHeight);
        // The title takes the free width; the status keeps room for its
        // text and progress.
        header->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
        header->resizeSection(DurationColumn, sectionWidth(header, DurationColumn, DurationColumnWidth));
        header->resizeSection(FileSizeColumn, sectionWidth(header, FileSizeColumn, FileSizeColumnWidth));
        header->resizeSection(StatusColumn, sectionWidth(header, StatusColumn, StatusColumnWidth));
    } else {
        header->setSectionResizeMode(TitleColumn, QHeaderView::Interactive);
    }
    header->setStretchLastSection(!list);
    table->verticalHeader()->setDefaultSectionSize(list ? ListRowHeight : CardRowHeight);
    for (int row = 0; row < rows; ++row)
        table->setRowHeight(row, list ? ListRowHeight : CardRowHeight);
    // The cards come with the card delegate of their own.
    const bool cards = table->itemDelegateForColumn(ThumbnailColumn) != nullptr;
    m_editors->setColumn(list ? StatusColumn : cards ? ThumbnailColumn : -1);
    openEditors(0, rows - 1);
}

// Every row has its status cell or its card, but only the rows in sight
// hold a live widget: the others get theirs when they scroll into view.
void XDownConvertWidget::openEditors(int first, int last)
{
    if (!isListView()) {
        for (int row = first; row <= last; ++row)
            ui->tableView->setRowHeight(row, CardRowHeight);
    }
    m_editors->update();
}

void XDownConvertWidget::setListView(bool list)
{
    if (list == isListView())
        return;
    setTaskViewType(list ? 1 : 0);
    switchTaskView();
}

void XDownConvertWidget::on_taskAdded(const QModelIndex&, int first, int last)
{
    openEditors(first, last);
}

void XDownConvertWidget::on_taskRemoved(const QModelIndex&, int, int)
{
    // A bulk removal counts once, at its end.
    if (m_refreshHold) {
        m_countsPending = true;
        return;
    }
    updateTaskListWidget();
}

void XDownConvertWidget::on_taskDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Only a change of what the filter and the status sort read can move
    // rows or change the counts; progress and the like cannot.
    if (!m_rowStates.changed(m_model, topLeft.row(), bottomRight.row())) {
        if (m_refreshHold)
            m_dataChangePending = true;
        else if (!m_dataChangeNotice.isActive())
            m_dataChangeNotice.start();
        return;
    }
    if (m_refreshHold) {
        m_refreshPending = true;
        return;
    }
    refreshRows();
}

// A status change may have moved the task to another category (the proxy
// moved its row already, unless the moves are held): the counts follow,
// and the editors of the rows now in sight.
void XDownConvertWidget::refreshRows()
{
    m_refreshPending = false;
    m_dataChangePending = false;
    updateTaskListWidget();
    applyColumnVisibility(isListView());
    m_editors->update();
}

void XDownConvertWidget::holdMoves()
{
    if (m_movesHeld++ == 0)
        m_proxy->setDynamicSortFilter(false);
}

void XDownConvertWidget::releaseMoves()
{
    if (--m_movesHeld > 0)
        return;
    // Sorts the rows once, then lets in and out those whose category changed.
    m_proxy->setDynamicSortFilter(true);
    m_proxy->refilter();
}

XDownConvertWidget::RefreshHold::RefreshHold(XDownConvertWidget* panel, Moves moves)
    : m_panel(panel)
    , m_moves(moves)
{
    ++m_panel->m_refreshHold;
    if (m_moves == MovesHeld)
        m_panel->holdMoves();
}

XDownConvertWidget::RefreshHold::RefreshHold(XDownConvertWidget* panel, int tasks)
    : RefreshHold(panel, tasks > MovesOneByOneUpTo ? MovesHeld : MovesFollow)
{
}

XDownConvertWidget::RefreshHold::~RefreshHold()
{
    if (m_moves == MovesHeld)
        m_panel->releaseMoves();
    if (--m_panel->m_refreshHold > 0)
        return;
    if (m_panel->m_refreshPending)
        m_panel->refreshRows();
    else if (m_panel->m_countsPending)
        m_panel->updateTaskListWidget(); // tells of the change too
    else if (m_panel->m_dataChangePending)
        emit m_panel->taskDataChanged();
    m_panel->m_dataChangePending = false;
    m_panel->m_countsPending = false;
}

void XDownConvertWidget::on_skinChanged(OxSkin*)
{
    if (isListView())
        return;
    ui->tableView->reset();
    m_editors->update();
}

void XDownConvertWidget::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        updateTaskListWidget();
}
