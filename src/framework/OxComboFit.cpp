/*
 * Keeps a combo box wide enough for its current entry and its popup wide enough for the longest
 * one. Both widths are measured again when the selection changes or rows come and go.
 */
#include "OxComboFit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace OxComboFit {

void fitCurrent(QComboBox* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    int text = combo->fontMetrics().horizontalAdvance(combo->currentText());
    // The icon adds its width plus a gap of 4: a text of 60 pixels with a 16 pixel icon needs 80.
    if (!combo->itemIcon(combo->currentIndex()).isNull())
        text += combo->iconSize().width() + 4;
    // The style adds its own frame and arrow to the bare content size.
    const QSize needed = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                          QSize(text, combo->fontMetrics().height()), combo);
    combo->setMinimumWidth(needed.width());
}

void widenPopup(QComboBox* combo)
{
    QAbstractItemView* view = combo->view();
    const int widest = view->sizeHintForColumn(0) + view->verticalScrollBar()->sizeHint().width()
        + 2 * view->frameGeometry().x() + 8;
    view->setMinimumWidth(widest);
}

void keepFitted(QComboBox* combo)
{
    // The combo is also the connections' context object, so they end with it and the captured
    // pointer is not used afterwards. Row changes are followed on the model set at this moment.
    const auto refit = [combo] {
        fitCurrent(combo);
        widenPopup(combo);
    };
    QObject::connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), combo, refit);
    QObject::connect(combo->model(), &QAbstractItemModel::rowsInserted, combo, refit);
    QObject::connect(combo->model(), &QAbstractItemModel::rowsRemoved, combo, refit);
    refit();
}

}
