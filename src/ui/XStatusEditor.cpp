/*
 * Switches one cell between a text label and a progress bar according to the type of its value.
 * setData only stores the value and queues updateEditor, while the selection flag picks which of
 * two style strings the label wears.
 */
#include "XStatusEditor.h"
#include "ui_XStatusEditor.h"

#include <QEvent>
#include <QProgressBar>
#include <QTimer>

void showTaskProgress(QProgressBar* bar, int percent)
{
    if (percent < 0) {
        bar->setRange(0, 0);
        return;
    }
    // Restores the normal range first: after a busy spell the range is still 0 to 0, and the bar
    // would stay busy whatever the value.
    bar->setRange(0, 100);
    bar->setValue(percent);
}

XStatusEditor::XStatusEditor(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::XStatusEditor)
{
    ui->setupUi(this);
    ui->progressBar->hide();
    ui->progressBar->setValue(0);
}

XStatusEditor::~XStatusEditor()
{
    emit editorDeleted(this);
    delete ui;
}

void XStatusEditor::setData(const QVariant& value)
{
    m_value = value;
    // Called from the delegate's paint: changing widgets there would ask
    // for another paint while this one runs.
    QTimer::singleShot(0, this, &XStatusEditor::updateEditor);
}

void XStatusEditor::updateEditor()
{
    // A string is shown as text, anything else as a percentage: 42 gives a bar at 42, -1 the busy
    // bar.
    if (m_value.type() != QVariant::String) {
        ui->statusLabel->hide();
        ui->progressBar->show();
        showTaskProgress(ui->progressBar, m_value.toInt());
    } else {
        ui->progressBar->hide();
        ui->statusLabel->setText(m_value.toString());
        ui->statusLabel->show();
    }
}

void XStatusEditor::setSelected(bool sel)
{
    // m_selected starts as true, so the flag alone would skip a first setSelected(true); the still
    // empty style sheet lets it through.
    if (sel == m_selected && !ui->statusLabel->styleSheet().isEmpty())
        return;
    m_selected = sel;
    ui->statusLabel->setStyleSheet(m_selected ? m_statusLabelSelectedStyle : m_statusLabelStyle);
}

void XStatusEditor::setStatusLabelStyle(const QString& style)
{
    m_statusLabelStyle = style;
    repaintLabel();
}

void XStatusEditor::setStatusLabelSelectedStyle(const QString& style)
{
    m_statusLabelSelectedStyle = style;
    repaintLabel();
}

void XStatusEditor::repaintLabel()
{
    ui->statusLabel->setStyleSheet(m_selected ? m_statusLabelSelectedStyle : m_statusLabelStyle);
    ui->statusLabel->repaint();
}

void XStatusEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
