/*
 * A line edit assembled from an outer widget, which draws the frame and holds the focus, and a
 * frameless inner QLineEdit, which does the editing. The outer widget receives focus, key and
 * input method events and hands them to the inner edit's event(). Text changes in the inner edit
 * show or hide the clear button, whose click clears the text. Each resize places the optional left
 * widget, the edit and the button side by side.
 */
#include "ExLineEdit.h"

#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionFrame>

ClearButton::ClearButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::ArrowCursor);
    retranslate();
    // Hidden until textChanged reports text that isn't empty.
    setVisible(false);
    // A click must not take the focus away from the edit.
    setFocusPolicy(Qt::NoFocus);
}

void ClearButton::retranslate()
{
    setToolTip(tr("Clear"));
}

void ClearButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QAbstractButton::changeEvent(event);
}

void ClearButton::textChanged(const QString& text)
{
    setVisible(!text.isEmpty());
}

void ClearButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int height = this->height();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = isDown() ? palette().color(QPalette::Dark) : palette().color(QPalette::Mid);
    painter.setBrush(color);
    painter.setPen(color);
    // Everything scales with the width, and radius really holds the circle's diameter. At 20
    // pixels the offset is 4, the circle is 12 across, and the cross runs from 8 to 12.
    const int size = width();
    const int offset = size / 5;
    const int radius = size - offset * 2;
    painter.drawEllipse(offset, offset, radius, radius);

    painter.setPen(palette().color(QPalette::Base));
    const int border = offset * 2;
    painter.drawLine(border, border, width() - border, height - border);
    painter.drawLine(border, height - border, width() - border, border);
}

ExLineEdit::ExLineEdit(QWidget* parent)
    : QWidget(parent)
{
    m_lineEdit = new myLineEdit(this);
    setFocusPolicy(m_lineEdit->focusPolicy());
    setAttribute(Qt::WA_InputMethodEnabled);
    setSizePolicy(m_lineEdit->sizePolicy());
    setBackgroundRole(m_lineEdit->backgroundRole());
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_MacShowFocusRect, true);
    QPalette p = m_lineEdit->palette();
    setPalette(p);

    m_lineEdit->setFrame(false);
    // Focus requests for the inner edit land on this widget, which is why the event handlers below
    // must pass events on.
    m_lineEdit->setFocusProxy(this);
    m_lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent base lets the panel drawn by paintEvent show through the inner edit.
    QPalette clearPalette = m_lineEdit->palette();
    clearPalette.setBrush(QPalette::Base, QBrush(Qt::transparent));
    m_lineEdit->setPalette(clearPalette);

    if (m_hasClearButton) {
        m_clearButton = new ClearButton(this);
        connect(m_clearButton, &QAbstractButton::clicked, m_lineEdit, &QLineEdit::clear);
        connect(m_lineEdit, &QLineEdit::textChanged, m_clearButton, &ClearButton::textChanged);
    }
}

void ExLineEdit::setLeftWidget(QWidget* widget)
{
    // Only stores the pointer; the widget is placed when updateGeometries next runs.
    m_leftWidget = widget;
}

void ExLineEdit::resizeEvent(QResizeEvent* event)
{
    updateGeometries();
    QWidget::resizeEvent(event);
}

void ExLineEdit::updateGeometries()
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect rect = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);

    const int height = this->height();
    const int leftWidth = m_leftWidget ? m_leftWidget->width() : 0;
    int leftX = 0;
    if (m_leftWidget) {
        const int h = m_leftWidget->height();
        leftX = rect.x() + 2;
        m_leftWidget->setGeometry(leftX, rect.y() + (rect.height() - h) / 2, m_leftWidget->width(), h);
    }
    // The button is a square as wide as the control is high, and the edit gives up that width.
    // With a 200x24 control, contents at x 2 and 196 wide, and a 16 pixel left widget, the edit
    // starts at 4 + 16 = 20 and is 196 - 16 - 24 = 156 wide, ending at 176 where the button
    // begins.
    m_lineEdit->setGeometry(leftX + leftWidth, 1, rect.width() - leftWidth - height, height - 2);
    if (m_clearButton)
        m_clearButton->setGeometry(width() - height, 0, height, height);
}

void ExLineEdit::initStyleOption(QStyleOptionFrame* option) const
{
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    if (m_lineEdit->isReadOnly())
        option->state |= QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

QSize ExLineEdit::sizeHint() const
{
    // The frame is switched on just for the measurement, so the hint includes room for the frame
    // this widget draws itself.
    m_lineEdit->setFrame(true);
    const QSize size = m_lineEdit->sizeHint();
    m_lineEdit->setFrame(false);
    return size;
}

void ExLineEdit::focusInEvent(QFocusEvent* event)
{
    m_lineEdit->event(event);
    QWidget::focusInEvent(event);
}

void ExLineEdit::focusOutEvent(QFocusEvent* event)
{
    m_lineEdit->event(event);
    // The inner edit drops its completer's connections when it loses the
    // focus; they are made again so a chosen completion still lands.
    if (QCompleter* completer = m_lineEdit->completer()) {
        // This runs at every focus loss, so the unique connection type keeps duplicates from
        // piling up.
        connect(completer, SIGNAL(activated(QString)), m_lineEdit, SLOT(setText(QString)), Qt::UniqueConnection);
        connect(completer, SIGNAL(highlighted(QString)), m_lineEdit, SLOT(_q_completionHighlighted(QString)),
                Qt::UniqueConnection);
    }
    QWidget::focusOutEvent(event);
}

void ExLineEdit::keyPressEvent(QKeyEvent* event)
{
    m_lineEdit->event(event);
}

bool ExLineEdit::event(QEvent* event)
{
    // Lets the inner edit claim editing keys such as Ctrl+C before they are treated as shortcuts.
    if (event->type() == QEvent::ShortcutOverride)
        return m_lineEdit->event(event);
    return QWidget::event(event);
}

void ExLineEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
}

QVariant ExLineEdit::inputMethodQuery(Qt::InputMethodQuery property) const
{
    // The input method needs the cursor and surrounding text, which only the inner edit knows.
    return m_lineEdit->inputMethodQuery(property);
}

void ExLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    m_lineEdit->event(event);
}
