#pragma once

#include <QLayout>
#include <QList>

// A border layout: items stack at the north and south edges, then at the
// west and east, and one item fills the centre.
class BrowserLayout : public QLayout
{
    Q_OBJECT
public:
    enum Position { West = 0, North = 1, South = 2, East = 3, Center = 4 };

    explicit BrowserLayout(QWidget* parent = nullptr, int spacing = -1);
    ~BrowserLayout() override;

    void addItem(QLayoutItem* item) override;
    void addWidget(QWidget* widget, Position position);
    void add(QLayoutItem* item, Position position);

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct PlacedItem
    {
        QLayoutItem* item;
        Position position;
    };
    enum SizeType { MinimumSize, SizeHint };
    QSize calculateSize(SizeType sizeType) const;

    QList<PlacedItem> m_list;
};
