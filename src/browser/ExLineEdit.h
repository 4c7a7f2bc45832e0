#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

class QStyleOptionFrame;

// The plain edit inside an ExLineEdit.
class myLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// A round "x" that empties its edit; shown only while there is text.
class ClearButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ClearButton(QWidget* parent = nullptr);

public slots:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
};

// A framed field made of a widget on the left, a frameless line edit and
// a clear button on the right. The container paints the frame and the
// background, so the inner edit's base is transparent.
class ExLineEdit : public QWidget
{
    Q_OBJECT
public:
    explicit ExLineEdit(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_lineEdit; }
    ClearButton* clearButton() const { return m_clearButton; }

    void setLeftWidget(QWidget* widget);
    QWidget* leftWidget() const { return m_leftWidget; }

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery property) const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* event) override;

    void updateGeometries();
    void initStyleOption(QStyleOptionFrame* option) const;

    QWidget* m_leftWidget = nullptr;
    myLineEdit* m_lineEdit = nullptr;
    ClearButton* m_clearButton = nullptr;
    bool m_hasClearButton = true;
};
