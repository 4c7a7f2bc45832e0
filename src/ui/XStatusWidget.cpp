#include "XStatusWidget.h"

#include "ui_XStatusWidget.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

XTextProgressBar::XTextProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    setTextVisible(false);
}

XTextProgressBar::~XTextProgressBar() = default;

void XTextProgressBar::setText(const QString& text)
{
    // The status timer sends the same text most seconds; repaint only on change.
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void XTextProgressBar::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);
    QPainter painter(this);
    QRect area = event->rect();
    area.setLeft(16);
    area.setTop(0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

XStatusWidget::XStatusWidget(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::XStatusWidget)
{
    ui->setupUi(this);
    ui->progressBar->setValue(0);
}

XStatusWidget::~XStatusWidget() { delete ui; }

XTextProgressBar* XStatusWidget::progressBar() const { return ui->progressBar; }

void XStatusWidget::setStatus(const QString& text, int value)
{
    // A bar that has barely begun or is full tells nothing; it stays empty.
    if (value == 1 || value == 2 || value == 100)
        value = 0;
    ui->progressBar->setValue(value);
    ui->progressBar->setText(text);
}

void XStatusWidget::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
