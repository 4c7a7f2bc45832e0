#pragma once

#include <QMap>
#include <QStyledItemDelegate>

class XStatusEditor;

// The Status column. Each row has a persistent XStatusEditor that draws
// the cell; the delegate paints only the row background and hands the
// cell value to the editor of the row's task. Editors are found by task,
// not by row, so sorting never mixes them up.
class XStatusDelegate : public QStyledItemDelegate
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

    XStatusEditor* editorFor(qint64 taskPointer) const { return m_editors.value(taskPointer); }
    int editorCount() const { return m_editors.size(); }

private slots:
    void commitAndCloseEditor(XStatusEditor* editor);

private:
    // createEditor is const by Qt's signature but must remember its editor.
    mutable QMap<qint64, XStatusEditor*> m_editors;
};
