#pragma once

#include <QList>
#include <QPair>
#include <QObject>
#include <QPersistentModelIndex>

class QTableView;

// Keeps the persistent editors of one column open for the rows the view
// shows, and for those only. A list of thousands of tasks would otherwise
// build thousands of live widgets at start, and every layout of the view
// would move them all.
class VisibleRowEditors : public QObject
{
    Q_OBJECT
public:
    explicit VisibleRowEditors(QTableView* view);

    // The column whose cells get editors; -1 for none. Closes the editors
    // of the column before.
    void setColumn(int column);
    int column() const { return m_column; }
    // Opens the editors of the rows now in sight and closes the others.
    void update();
    // Closes every editor; update() opens the visible ones again.
    void closeAll();
    int openCount() const { return m_open.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleUpdate();
    // The first and last row in sight now; -1, -1 for none.
    QPair<int, int> rowsInSight() const;

    QTableView* m_view;
    QWidget* m_viewport; // only compared, never called
    int m_column = -1;
    bool m_updateQueued = false;
    QList<QPersistentModelIndex> m_open;
    QPair<int, int> m_opened{-1, -1};
};
