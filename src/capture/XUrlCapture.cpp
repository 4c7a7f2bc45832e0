#include "XUrlCapture.h"

#include "CaptureLog.h"
#include "EditionFlags.h"
#include "VideoSiteRules.h"

#include <QNetworkReply>
#include <QWebView>

namespace {
double g_timeScale = -1.0;
}

XUrlCapture* XUrlCapture::instance()
{
    static XUrlCapture capture;
    return &capture;
}

XUrlCapture::XUrlCapture()
{
    m_timer.setSingleShot(true);
    m_capturedTimer.setSingleShot(true);
    m_handOverTimer.setSingleShot(true);
}

XUrlCapture::~XUrlCapture() = default;

void XUrlCapture::setTimeScale(double factor) { g_timeScale = factor > 0 ? factor : 1.0; }

double XUrlCapture::timeScale()
{
    if (g_timeScale < 0) {
        bool ok = false;
        const double fromEnv = qEnvironmentVariable("CLIPFETCH_CAPTURE_TIME_SCALE").toDouble(&ok);
        g_timeScale = ok && fromEnv > 0 ? fromEnv : 1.0;
    }
    return g_timeScale;
}

int XUrlCapture::scaled(int ms) { return qMax(0, qRound(ms * timeScale())); }

QString XUrlCapture::finishedPageHtml() { return QStringLiteral("<html><body>Url Capture Finished!</body></html>"); }
QString XUrlCapture::loginSuccessPageHtml() { return QStringLiteral("<html><body>Login success!</body></html>"); }
QString XUrlCapture::loginFailPageHtml() { return QStringLiteral("<html><body>Login fail!</body></html>"); }

void XUrlCapture::setWebView(XWebView*) {}
void XUrlCapture::setMiniBrowser(MiniWebBrowser*) {}
bool XUrlCapture::addTask(XDownloadTask*) { return false; }
void XUrlCapture::removeTask(XDownloadTask*) {}
bool XUrlCapture::checkRequest(QNetworkReply*, const QUrl&) { return false; }
bool XUrlCapture::checkMiniBrowserRequest(QNetworkReply*, const QUrl& url)
{
    setLastMiniBrowserUrl(url.toString());
    return false;
}
void XUrlCapture::onPageLoadFinished(XWebView*, bool) {}
void XUrlCapture::clearLoginReply() {}
void XUrlCapture::loginWeb() {}
void XUrlCapture::beginOne() {}
void XUrlCapture::stopCurrent() {}
void XUrlCapture::scrollWebView() {}
void XUrlCapture::captureTimeOut() {}
void XUrlCapture::loginReadyRead() {}
void XUrlCapture::loginError() {}
void XUrlCapture::loginMetaChanged() {}
void XUrlCapture::loginFinished() {}
void XUrlCapture::loginInfoChanged() {}
void XUrlCapture::onCaptured() {}
void XUrlCapture::onNotifyDownload() {}
QWebView* XUrlCapture::view() const { return m_captureView; }
void XUrlCapture::showPage(const QString&) {}
void XUrlCapture::connectTask(XDownloadTask*, bool) {}
void XUrlCapture::disconnectTask(XDownloadTask*) {}
void XUrlCapture::detachCurrent() {}
void XUrlCapture::cancelHandOver() {}
void XUrlCapture::applyPageInfo() {}
bool XUrlCapture::isOwnRequest(QNetworkReply*) const { return false; }
bool XUrlCapture::isLoginPage() const { return false; }
