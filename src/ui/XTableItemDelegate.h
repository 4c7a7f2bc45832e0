#pragma once

#include <QStyledItemDelegate>

// The plain task columns: no focus rectangle, and selected rows keep the
// active colours when the table loses the focus.
class XTableItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
