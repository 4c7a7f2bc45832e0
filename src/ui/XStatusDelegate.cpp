/*
 * Ties the Status cells of a view to their live widgets through a map from task key to editor.
 * createEditor fills the map, paint looks up the row's editor and pushes value and selection into
 * it, and the editor's editorDeleted signal takes the entry out again.
 */
#include "XStatusDelegate.h"
#include "UiLog.h"
#include "XStatusEditor.h"
#include "XTaskModel.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>

void XStatusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    painter->save();
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        QStyleOptionViewItem opt(option);
        opt.state |= QStyle::State_Active;
        if (QWidget* w = qobject_cast<QWidget*>(parent()))
            w->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, w);
        else
            painter->fillRect(opt.rect, opt.palette.highlight());
    }
    painter->restore();

    const qint64 key = index.data(XTaskModel::TaskPointerRole).toLongLong();
    XStatusEditor* editor = m_editors.value(key);
    // A row painted before its editor exists gets its background only.
    if (!editor) {
        qCDebug(lcUi) << "XStatusDelegate::paint, find task Failed, pointer=" << key << "," << m_editors.size();
        return;
    }
    editor->setData(index.data(Qt::DisplayRole));
    editor->setSelected(option.state & QStyle::State_Selected);
}

QSize XStatusDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(60, 28);
}

QWidget* XStatusDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                       const QModelIndex& index) const
{
    auto* editor = new XStatusEditor(parent);
    connect(editor, &XStatusEditor::editorDeleted, this, &XStatusDelegate::commitAndCloseEditor);
    const qint64 key = index.data(XTaskModel::TaskPointerRole).toLongLong();
    if (m_editors.contains(key))
        qCDebug(lcUi) << "error createEditor:" << index << "," << key;
    else
        qCDebug(lcUi) << "createEditor:" << index << "," << key;
    // Replaces an entry already held under this key, so the map knows only the newest editor of a
    // task.
    m_editors.insert(key, editor);
    return editor;
}

// Empty because paint passes the value on; the delegate writes nothing back to the model either.
void XStatusDelegate::setEditorData(QWidget*, const QModelIndex&) const
{
}

void XStatusDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
}

void XStatusDelegate::commitAndCloseEditor(XStatusEditor* editor)
{
    // Searched by pointer, not by key: the late deletion of a replaced editor finds no match and
    // leaves the newer entry in place.
    for (auto it = m_editors.begin(); it != m_editors.end(); ++it) {
        if (it.value() == editor) {
            m_editors.erase(it);
            return;
        }
    }
}
