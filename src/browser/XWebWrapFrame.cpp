/*
 * Fills the frame with one MiniWebBrowser and ties it to the shared XUrlCapture instance in both
 * directions. The service is given the browser, and a stream address it reports comes back through
 * on_urlCaptured to the browser. The browser's two download signals are connected straight to
 * signals of this frame, so whoever holds the frame need not know the browser.
 */
#include "XWebWrapFrame.h"

#include "MiniWebBrowser.h"
#include "WebView.h"
#include "XUrlCapture.h"
#include "ui_XWebWrapFrame.h"

#include <QEvent>
#include <QHBoxLayout>

XWebWrapFrame::XWebWrapFrame(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::XWebWrapFrame)
{
    ui->setupUi(this);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setObjectName(QStringLiteral("webFrame_horizontalLayout"));

    m_miniBrowser = new MiniWebBrowser(this);
    XUrlCapture::instance()->setMiniBrowser(m_miniBrowser);
    m_miniBrowser->setObjectName(QStringLiteral("miniBrowser"));
    layout->addWidget(m_miniBrowser);

    connect(m_miniBrowser, &MiniWebBrowser::downloadCapturedUrl, this, &XWebWrapFrame::downloadCapturedUrl);
    connect(m_miniBrowser, &MiniWebBrowser::downloadPageUrl, this, &XWebWrapFrame::downloadPageUrl);
    connect(XUrlCapture::instance(), &XUrlCapture::urlCapturedFromMiniBrowser, this, &XWebWrapFrame::on_urlCaptured);
}

XWebWrapFrame::~XWebWrapFrame()
{
    // The form object is no QObject, so no parent deletes it; the browser is a child of the frame
    // and goes with it.
    delete ui;
}

void XWebWrapFrame::on_urlCaptured(const QString& url)
{
    m_miniBrowser->setCapturedUrl(url);
}

void XWebWrapFrame::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
