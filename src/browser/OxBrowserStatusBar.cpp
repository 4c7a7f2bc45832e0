/*
 * Shows page load and hover reports in the two widgets of the generated form, a text label and a
 * progress bar. Status messages and hovered links share the label, so the latest one replaces the
 * other. Nothing is cached: the getters read the widgets back.
 */
#include "OxBrowserStatusBar.h"

#include "ui_OxBrowserStatusBar.h"

OxBrowserStatusBar::OxBrowserStatusBar(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::browserStatus)
{
    ui->setupUi(this);
    ui->pageStatusProgress->hide();
}

OxBrowserStatusBar::~OxBrowserStatusBar()
{
    // Frees only the struct of pointers; the widgets in it are children of this frame and go with
    // it.
    delete ui;
}

QString OxBrowserStatusBar::statusText() const
{
    return ui->pageStatusDescription->text();
}

bool OxBrowserStatusBar::progressShown() const
{
    // isHidden() tells whether the bar itself was hidden. isVisible() would also be false while
    // the window around it is not shown.
    return !ui->pageStatusProgress->isHidden();
}

int OxBrowserStatusBar::progressValue() const
{
    return ui->pageStatusProgress->value();
}

void OxBrowserStatusBar::on_loadStart()
{
    ui->pageStatusProgress->show();
}

void OxBrowserStatusBar::on_loadProgress(int progress)
{
    ui->pageStatusProgress->setValue(progress);
}

void OxBrowserStatusBar::on_loadFinished(bool)
{
    // The result is ignored, so a failed load hides the bar as well. Its value stays until the
    // next progress report.
    ui->pageStatusProgress->hide();
}

void OxBrowserStatusBar::on_statusBarMessage(const QString& text)
{
    ui->pageStatusDescription->setText(text);
}

void OxBrowserStatusBar::on_linkHovered(const QString& link, const QString&, const QString&)
{
    // WebKit reports an empty link when the mouse leaves one, which clears the text.
    ui->pageStatusDescription->setText(link);
}
