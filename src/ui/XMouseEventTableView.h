#pragma once

#include <QTableView>

class XTask;

// The task table. The text of a title cell acts as a link to the task's
// page: a press on it opens the page, and the cursor shows a hand over it.
class XMouseEventTableView : public QTableView
{
    Q_OBJECT
public:
    explicit XMouseEventTableView(QWidget* parent = nullptr);

    // The task whose title text lies under pos (viewport coordinates).
    XTask* linkTaskAt(const QPoint& pos) const;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
