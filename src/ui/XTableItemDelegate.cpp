/*
 * Paints through the base class with an altered copy of the option: focus flag cleared, active
 * flag set.
 */
#include "XTableItemDelegate.h"

void XTableItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    opt.state &= ~QStyle::State_HasFocus;
    opt.state |= QStyle::State_Active;
    QStyledItemDelegate::paint(painter, opt, index);
}
