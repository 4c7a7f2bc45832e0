/*
 * Runs the browser's view on its own page object and turns mouse, wheel and menu input into
 * navigation, zoom or a download request. Mouse presses are noted on the page, which reads them
 * when it decides about a link click. "Download Video" triggers a page action, whose request comes
 * back through downloadRequested() and leaves as on_download_video.
 */
#include "WebView.h"
#include "BrowserLog.h"

#include "PageBehaviour.h"
#include "VideoSiteRules.h"
#include "WebPage.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QWebFrame>
#include <QWebHitTestResult>
#include <QWebSettings>
#include <QWheelEvent>
#include <QtDebug>

WebView::WebView(QWidget* parent)
    : QWebView(parent)
{
    // The view must be the page's parent: WebPage casts parent() to WebView to load Ctrl- and
    // middle-clicked links.
    m_page = new WebPage(this);
    setPage(m_page);
    connect(this, &QWebView::loadProgress, this, &WebView::setProgress);
    connect(this, &QWebView::loadFinished, this, &WebView::loadFinished);
    connect(m_page, &QWebPage::downloadRequested, this, &WebView::downloadRequested);
    // Off by default in WebKit; without it unsupportedContent is not emitted and the page's error
    // handling for such replies does not run.
    m_page->setForwardUnsupportedContent(true);
}

WebView::~WebView()
{
    // Destroying the page stops its load, which still emits loadFinished
    // and urlChanged; neither this half-destroyed view nor its listeners
    // (the address bar) may hear them.
    disconnect(this, nullptr, nullptr, nullptr);
    m_page->disconnect(this);
}

void WebView::setupWebStorage()
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    // Falls back to a hidden folder in the home directory, named after the program.
    if (path.isEmpty())
        path = QDir::homePath() + QLatin1String("/.") + QCoreApplication::applicationName();
    // WebKit keeps no icons in a folder that does not exist yet.
    QDir().mkpath(path);
    // Both paths are static settings and so apply to every web view in the process, not just this
    // one.
    QWebSettings::setIconDatabasePath(path);
    QWebSettings::setOfflineStoragePath(path);
}

void WebView::applyBrowserSettings()
{
    QWebSettings* s = settings();
    s->setAttribute(QWebSettings::JavascriptEnabled, true);
    s->setAttribute(QWebSettings::PluginsEnabled, true);
    s->setAttribute(QWebSettings::AutoLoadImages, true);
    s->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    setupWebStorage();
}

void WebView::loadUrl(const QUrl& url)
{
    qCDebug(lcBrowser) << "load url:" << url.toString();
    // Stored before the load starts, so url() has an answer while WebKit still reports none.
    m_initialUrl = url;
    load(url);
}

QUrl WebView::url() const
{
    const QUrl current = QWebView::url();
    // Once WebKit has an address it wins, so redirects and followed links show the real one.
    return current.isEmpty() ? m_initialUrl : current;
}

QIcon WebView::icon(const QUrl& url)
{
    const QIcon icon = QWebSettings::iconForUrl(url);
    return icon.isNull() ? siteIcon(url.toString()) : icon;
}

void WebView::setProgress(int progress)
{
    m_progress = progress;
}

void WebView::loadFinished()
{
    // A mismatch is only logged. The reset below lets the next load start from 0, not from this
    // load's last value.
    if (m_progress != 100)
        qWarning() << "Recieved finished signal while progress is still:" << m_progress << "Url:" << url();
    m_progress = 0;
}

void WebView::downloadRequested(const QNetworkRequest& request)
{
    QString text = request.url().toString();
    // A request without an address stands for the page on show.
    if (text.isEmpty())
        text = url().toString();
    if (isSupportedVideoPage(text))
        emit on_download_video(text);
}

// Returns null when the point is not on a link. Otherwise the caller should delete the menu after
// use, or menus pile up as children of the view until it goes.
QMenu* WebView::createLinkMenu(const QPoint& pos)
{
    const QWebHitTestResult hit = page()->mainFrame()->hitTestContent(pos);
    if (hit.linkUrl().isEmpty())
        return nullptr;
    // The page's link actions work on the element under this point.
    m_page->updatePositionDependentActions(pos);

    auto* menu = new QMenu(this);
    // The page owns these actions and each menu reuses them, so the texts are set anew each time
    // and deleting the menu leaves them alive.
    QAction* open = pageAction(QWebPage::OpenLink);
    open->setText(tr("Open Link"));
    menu->addAction(open);
    menu->addSeparator();
    QAction* copy = pageAction(QWebPage::CopyLinkToClipboard);
    copy->setText(tr("Copy Link"));
    menu->addAction(copy);

    const QString link = hit.linkUrl().toString();
    // The entry appears only if all three site rules accept the link; downloadRequested() checks
    // the first one again.
    if (isSupportedVideoPage(link) && canCaptureInBackground(link) && isContextMenuSite(link)) {
        QAction* download = pageAction(QWebPage::DownloadLinkToDisk);
        download->setText(tr("Download Video"));
        menu->addAction(download);
    }
    return menu;
}

void WebView::contextMenuEvent(QContextMenuEvent* event)
{
    // Outside links there is no menu at all, not even WebKit's own.
    QPointer<QMenu> menu = createLinkMenu(event->pos());
    event->accept();
    if (!menu)
        return;
    menu->exec(mapToGlobal(event->pos()));
    // exec() runs its own event loop, in which the view and its child menu may be destroyed. The
    // QPointer is then null, and deleting null does nothing.
    delete menu;
}

void WebView::mousePressEvent(QMouseEvent* event)
{
    // Must precede the base call, so that the page has the values before WebKit handles the press.
    m_page->m_pressedButtons = event->buttons();
    m_page->m_keyboardModifiers = event->modifiers();
    QWebView::mousePressEvent(event);
}

void WebView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release event's buttons() no longer includes the released button, so the state kept from
    // the press is used. It is copied before the base call, during which a link click may make
    // WebPage reset it.
    const Qt::MouseButtons pressed = m_page->m_pressedButtons;
    if (!event->isAccepted() && (pressed & Qt::MiddleButton)) {
        const QUrl url(QApplication::clipboard()->text(QClipboard::Selection));
        if (!url.isEmpty() && url.isValid() && !url.scheme().isEmpty())
            setUrl(url);
    }
    if (pressed & Qt::XButton1)
        back();
    else if (pressed & Qt::XButton2)
        forward();
    QWebView::mouseReleaseEvent(event);
}

void WebView::wheelEvent(QWheelEvent* event)
{
    // The base class runs only when no zoom was done; otherwise Ctrl+wheel would reach the page as
    // well.
    if (!zoomTextOnCtrlWheel(this, event))
        QWebView::wheelEvent(event);
}
