#include "VisibleRowEditors.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

VisibleRowEditors::VisibleRowEditors(QTableView* view)
    : QObject(view)
    , m_view(view)
    , m_viewport(view->viewport())
{
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &VisibleRowEditors::update);
    // Row heights change one row at a time when the view switches: look
    // again once they are all set.
    connect(view->verticalHeader(), &QHeaderView::sectionResized, this, &VisibleRowEditors::scheduleUpdate);
    m_viewport->installEventFilter(this);
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &VisibleRowEditors::update);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &VisibleRowEditors::update);
        connect(model, &QAbstractItemModel::layoutChanged, this, &VisibleRowEditors::update);
        connect(model, &QAbstractItemModel::modelReset, this, &VisibleRowEditors::update);
    }
}

void VisibleRowEditors::setColumn(int column)
{
    if (column == m_column)
        return;
    closeAll();
    m_column = column;
    update();
}

void VisibleRowEditors::closeAll()
{
    const QList<QPersistentModelIndex> open = m_open;
    m_open.clear();
    for (const QPersistentModelIndex& index : open) {
        if (index.isValid() && m_view->isPersistentEditorOpen(index))
            m_view->closePersistentEditor(index);
    }
}

void VisibleRowEditors::update()
{
    m_updateQueued = false;
    // Editors the view dropped itself (its row went, the view was reset).
    for (int i = m_open.size() - 1; i >= 0; --i) {
        if (!m_open.at(i).isValid() || !m_view->isPersistentEditorOpen(m_open.at(i)))
            m_open.removeAt(i);
    }
    QAbstractItemModel* model = m_view->model();
    if (m_column < 0 || !model || !m_view->isVisible())
        return;

    const QPair<int, int> sight = rowsInSight();
    const int first = sight.first;
    const int last = sight.second;
    m_opened = sight;
    for (int i = m_open.size() - 1; i >= 0; --i) {
        const QPersistentModelIndex& index = m_open.at(i);
        if (index.row() < first || index.row() > last) {
            m_view->closePersistentEditor(index);
            m_open.removeAt(i);
        }
    }
    for (int row = qMax(first, 0); first >= 0 && row <= last; ++row) {
        const QModelIndex index = model->index(row, m_column);
        if (m_view->isPersistentEditorOpen(index))
            continue;
        m_view->openPersistentEditor(index);
        m_open.append(index);
    }
}

QPair<int, int> VisibleRowEditors::rowsInSight() const
{
    const int rows = m_view->model() ? m_view->model()->rowCount() : 0;
    const int first = rows > 0 ? m_view->rowAt(0) : -1;
    if (first < 0)
        return {-1, -1};
    const int last = m_view->rowAt(m_view->viewport()->height() - 1);
    return {first, last < 0 ? rows - 1 : last};
}

void VisibleRowEditors::scheduleUpdate()
{
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    QTimer::singleShot(0, this, &VisibleRowEditors::update);
}

bool VisibleRowEditors::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport's last events come while the view is half destroyed,
    // when the view must not be asked for it: compare with the one kept.
    if (watched == m_viewport) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            update();
        // The view also moves its rows without a signal (a new row height
        // or the end of the list sets its offset anew); whatever moved them,
        // the rows in sight are painted, and the paint is where to notice.
        else if (event->type() == QEvent::Paint && m_column >= 0 && rowsInSight() != m_opened)
            scheduleUpdate();
    }
    return QObject::eventFilter(watched, event);
}
