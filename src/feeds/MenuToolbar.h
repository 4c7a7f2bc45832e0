#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>
#include <QVector>

class QAction;
class QMenu;
class QPushButton;

namespace Ui {
class MenuToolbar;
}

// The row of feed category buttons. Buttons that do not fit are hidden and
// offered in a menu behind a more button standing where the first hidden
// one stood; the current category is drawn in the selected colour.
class MenuToolbar : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QString pressedTextColor READ pressedTextColor WRITE setPressedTextColor)
    Q_PROPERTY(QString selectedTextColor READ selectedTextColor WRITE setSelectedTextColor)
public:
    // The custom event that asks the bar for a layout pass.
    static constexpr int LayoutEventType = 5356;

    explicit MenuToolbar(QWidget* parent = nullptr);
    ~MenuToolbar() override;

    void addButton(const QString& text);
    // One text per category; a list of another length is ignored.
    void setButtonTexts(const QStringList& texts);
    // No category is current until the next click.
    void clearSelection();
    // Restyles every button (a new skin's colours).
    void updateStyles();

    QString textColor() const { return m_colors.value(0); }
    void setTextColor(const QString& color);
    QString pressedTextColor() const { return m_colors.value(1); }
    void setPressedTextColor(const QString& color);
    QString selectedTextColor() const { return m_selectedTextColor; }
    void setSelectedTextColor(const QString& color) { m_selectedTextColor = color; }

    int currentIndex() const { return m_currentIndex; }
    int firstHiddenIndex() const { return m_firstHiddenIndex; }
    QPushButton* moreButton() const { return m_moreButton; }
    QMenu* moreMenu() const { return m_moreMenu; }
    QPushButton* selectedButton() const { return m_selectedButton; }
    QVector<QPushButton*> buttons() const { return m_buttons; }
    QVector<QAction*> actions() const { return m_actions; }

signals:
    void buttonClicked(int index);

public slots:
    void onMoreButtonClick();
    void onButtonClick();
    void onMenuItemClick();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void doLayout();
    void postLayout();
    void updateMoreButtonText(bool postLayoutPass);
    void setSelectedButton(QPushButton* button);
    QString normalStyle() const;
    QString selectedStyle() const;

    Ui::MenuToolbar* ui;
    QVector<QPushButton*> m_buttons;
    QVector<QAction*> m_actions;
    QMenu* m_moreMenu = nullptr;
    QPushButton* m_moreButton = nullptr;
    QPushButton* m_selectedButton = nullptr;
    int m_firstHiddenIndex = -1;
    int m_currentIndex = 0;
    QStringList m_colors;
    QString m_selectedTextColor;
};
