#pragma once

#include <QWidget>

class QComboBox;

// The list of video sites at the end of the mini browser's tool bar;
// each item's user data is the site's home page.
class ToolbarFavorite : public QWidget
{
    Q_OBJECT
public:
    explicit ToolbarFavorite(QWidget* parent = nullptr);

    QComboBox* comboBox() const { return m_comboBox; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QComboBox* m_comboBox = nullptr;
};
