#pragma once

#include <QMap>
#include <QStyledItemDelegate>

class XThumbnailEditor;

// The thumbnail column. Each row has a persistent XThumbnailEditor card;
// the delegate draws nothing and, on every paint, tells the card of the
// row's task its selection and row. Cards are found by task, not by row,
// so sorting never mixes them up.
class XThumbnailEditorDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

    XThumbnailEditor* editorFor(qint64 taskPointer) const { return m_editors.value(taskPointer); }
    int editorCount() const { return m_editors.size(); }

private slots:
    void commitAndCloseEditor(XThumbnailEditor* editor);
    void updateEditor(const QModelIndex& index, bool selected) const;

private:
    // createEditor is const by Qt's signature but must remember its card.
    mutable QMap<qint64, XThumbnailEditor*> m_editors;
};
