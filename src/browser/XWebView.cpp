/*
 * Shows pages through an XWebPage it creates and reports the end of a load. Progress is kept as it
 * arrives, checked when the load finishes and then reset to 0. A mouse press leaves its buttons
 * and modifiers with the page before the base class handles it, so that acceptNavigationRequest
 * can decide whether a link belongs in this view.
 */
#include "XWebView.h"
#include "BrowserLog.h"

#include "PageBehaviour.h"
#include "XWebPage.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtDebug>

XWebView::XWebView(QWidget* parent)
    : QWebView(parent)
{
    m_page = new XWebPage(this);
    setPage(m_page);
    connect(this, &QWebView::loadProgress, this, &XWebView::setProgress);
    connect(this, &QWebView::loadFinished, this, &XWebView::loadFinished);
    connect(m_page, &XWebPage::loadingUrl, this, &QWebView::urlChanged);
    m_page->setForwardUnsupportedContent(true);
}

XWebView::~XWebView()
{
    // A load cut short by the view's own destruction is no finished load
    // of this view: it is not reported.
    disconnect(this, &QWebView::loadProgress, this, &XWebView::setProgress);
    disconnect(this, &QWebView::loadFinished, this, &XWebView::loadFinished);
}

void XWebView::setProgress(int progress)
{
    m_progress = progress;
}

void XWebView::loadFinished(bool ok)
{
    if (m_progress != 100)
        qCDebug(lcBrowser) << "Recieved finished signal while progress is still:" << m_progress << "Url:" << url();
    // Emitted before the reset, so a directly connected slot still reads the final value from
    // progress().
    emit pageLoadFinished(ok);
    m_progress = 0;
}

void XWebView::mousePressEvent(QMouseEvent* event)
{
    m_page->m_pressedButtons = event->buttons();
    m_page->m_keyboardModifiers = event->modifiers();
    QWebView::mousePressEvent(event);
}

void XWebView::mouseReleaseEvent(QMouseEvent* event)
{
    // When the page answers a middle click by loading its link into this view, it clears
    // m_pressedButtons. The base class must therefore go first, or the selected text would be
    // opened as well.
    QWebView::mouseReleaseEvent(event);
    if (event->isAccepted() || !(m_page->m_pressedButtons & Qt::MiddleButton))
        return;
    const QUrl url(QApplication::clipboard()->text(QClipboard::Selection));
    if (!url.isEmpty() && url.isValid() && !url.scheme().isEmpty())
        setUrl(url);
}

void XWebView::wheelEvent(QWheelEvent* event)
{
    if (!zoomTextOnCtrlWheel(this, event))
        QWebView::wheelEvent(event);
}
