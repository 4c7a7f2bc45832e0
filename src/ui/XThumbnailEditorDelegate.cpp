/*
 * Keeps the cards in a map keyed by task: createEditor registers a card under the number taskKey
 * reads from the index, each paint finds it again and passes on selection, model and row, and the
 * card's editorDeleted signal removes the entry.
 */
#include "XThumbnailEditorDelegate.h"
#include "XThumbnailEditor.h"
#include "XTaskModel.h"

namespace {
qint64 taskKey(const QModelIndex& index)
{
    return index.data(XTaskModel::TaskPointerRole).toLongLong();
}
}

void XThumbnailEditorDelegate::paint(QPainter*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // The card is the cell; painting only keeps it up to date.
    updateEditor(index, option.state & QStyle::State_Selected);
}

QSize XThumbnailEditorDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(160, 145);
}

QWidget* XThumbnailEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                const QModelIndex& index) const
{
    auto* editor = new XThumbnailEditor(parent);
    connect(editor, &XThumbnailEditor::editorDeleted, this, &XThumbnailEditorDelegate::commitAndCloseEditor);
    m_editors.insert(taskKey(index), editor);
    return editor;
}

// Left empty, as is setModelData: the base versions would copy item data to and from the editor's
// user property, while a card gets its data through setIndex.
void XThumbnailEditorDelegate::setEditorData(QWidget*, const QModelIndex&) const
{
}

void XThumbnailEditorDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
}

void XThumbnailEditorDelegate::updateEditor(const QModelIndex& index, bool selected) const
{
    XThumbnailEditor* editor = m_editors.value(taskKey(index));
    // A row can be painted before its card exists; value() then gives null.
    if (!editor)
        return;
    editor->setSelected(selected);
    editor->setIndex(const_cast<QAbstractItemModel*>(index.model()), index.row());
}

void XThumbnailEditorDelegate::commitAndCloseEditor(XThumbnailEditor* editor)
{
    // Searches by pointer because the signal carries the card, not its task. The pointer is only
    // compared, so this works for a card already being destroyed.
    for (auto it = m_editors.begin(); it != m_editors.end(); ++it) {
        if (it.value() == editor) {
            m_editors.erase(it);
            return;
        }
    }
}
