#include "XUrlCapture.h"

#include "CaptureLog.h"
#include "EditionFlags.h"
#include "MiniBrowserNetworkAccessManager.h"
#include "MutedMedia.h"
#include "NetworkAccessManager.h"
#include "OxSingletons.h"
#include "ProxySettings.h"
#include "SiteTexts.h"
#include "VideoSiteRules.h"
#include "XPref_VideoWebSite.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedValueRollback>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>

namespace {

constexpr int FirstLoadTimeoutMs = 120000;
constexpr int ReloadTimeoutMs = 180000;
constexpr int HandOverDelayMs = 2000;
constexpr int MaxTitleLength = 248;

double g_timeScale = -1.0;

QString accountUrl() { return XPref_VideoWebSite::instance()->urls().value(0); }
QString accountUser() { return XPref_VideoWebSite::instance()->user(0); }
QString accountPassword() { return XPref_VideoWebSite::instance()->password(0); }

bool accountComplete()
{
    return !accountUrl().isEmpty() && !accountUser().isEmpty() && !accountPassword().isEmpty();
}

bool waitsForSiteLogin(const CaptureRequest* task) { return XUrlCapture::needsSiteLogin(task->capturePageUrl()); }

QString secureNiconicoUrl(const char* pathAndQuery)
{
    return QLatin1String("https://") + SiteText::NiconicoSecureHost + QLatin1String(pathAndQuery);
}

} // namespace

bool XUrlCapture::needsSiteLogin(const QString& url)
{
    const QString host = QUrl(url).host();
    return host == SiteText::NiconicoDomain || host.endsWith(QLatin1Char('.') + SiteText::NiconicoDomain);
}

XUrlCapture* XUrlCapture::instance()
{
    static XUrlCapture* capture = nullptr;
    return OxSingletons::ensure(capture, [] { return new XUrlCapture; });
}

XUrlCapture::XUrlCapture()
{
    m_timer.setSingleShot(true);
    m_capturedTimer.setSingleShot(true);
    m_handOverTimer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &XUrlCapture::captureTimeOut);
    connect(&m_capturedTimer, &QTimer::timeout, this, &XUrlCapture::onCaptured);
    connect(&m_handOverTimer, &QTimer::timeout, this, &XUrlCapture::onNotifyDownload);
    connect(XPref_VideoWebSite::instance(), &XPref_VideoWebSite::dataChanged, this, &XUrlCapture::loginInfoChanged);
    const QPointer<XUrlCapture> self(this); // the manager may outlive the service at exit
    NetworkAccessManager::instance()->setHoldBack(
        [self](const QNetworkRequest& request) { return self && self->takeStreamRequest(request); });
    connect(NetworkAccessManager::instance(), &NetworkAccessManager::requestCreated, this, &XUrlCapture::checkRequest);
    connect(MiniBrowserNetworkAccessManager::instance(), &MiniBrowserNetworkAccessManager::requestCreated, this,
            &XUrlCapture::checkMiniBrowserRequest);
}

// At exit the view and the tasks may already be gone: touch neither.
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

QWebView* XUrlCapture::view() const { return m_captureView.data(); }

void XUrlCapture::showPage(const QString& html)
{
    QWebView* v = view();
    if (!v)
        return;
    // Replacing the page aborts a load in progress; that failure is ours.
    const bool wasBusy = m_busy;
    m_busy = true;
    v->setHtml(html, QUrl());
    m_busy = wasBusy;
}

void XUrlCapture::setCaptureView(QWebView* webView)
{
    m_captureView = webView;
    keepMediaMuted(webView->page());
    showPage(finishedPageHtml());
    webView->show();
    m_pageUrl.clear();
    if (EditionFlags::siteLogin() && !accountComplete()) {
        m_loginState = LoginAccountIncomplete;
        loginFinished();
    }
}

void XUrlCapture::setMiniBrowserWindow(QObject* browser, QWebView* browserView)
{
    m_miniBrowser = browser;
    m_miniBrowserView = browserView;
}

bool XUrlCapture::addTask(CaptureRequest* task)
{
    if (!view() || !task)
        return false;
    m_queue.append(task);
    if (m_failingQueue)
        return true; // it fails with the others in a moment
    if (m_loginState < 0 && waitsForSiteLogin(task))
        loginWeb();
    else if (!m_current)
        beginOne();
    return true;
}

void XUrlCapture::removeTask(CaptureRequest* task)
{
    if (!task)
        return;
    if (task != m_current) {
        m_queue.removeOne(task);
        return;
    }
    // While the queue is told of a failed login nothing new may start.
    if (view() && !m_failingQueue)
        beginOne();
    else
        detachCurrent();
}

void XUrlCapture::connectTask(CaptureRequest* task, bool withThumbnail)
{
    // A request that is an object takes its answers only while it lives.
    QObject* receiver = dynamic_cast<QObject*>(task);
    if (!receiver)
        receiver = this;
    m_answers << connect(this, &XUrlCapture::urlCaptured, receiver, [task](const QString& url) { task->urlCaptured(url); });
    if (withThumbnail)
        m_answers << connect(this, &XUrlCapture::thumbnailCaptured, receiver,
                             [task](const QString& url) { task->thumbnailCaptured(url); });
    m_answers << connect(this, &XUrlCapture::failed, receiver, [task](int error) { task->urlCaptureFailed(error); });
}

void XUrlCapture::disconnectTask()
{
    for (const QMetaObject::Connection& answer : qAsConst(m_answers))
        disconnect(answer);
    m_answers.clear();
}

// Lets the current task go. A stream found for it and not yet handed over
// goes with it, so the next task never receives it.
void XUrlCapture::detachCurrent()
{
    m_reloadCount = 0;
    if (m_current) {
        disconnectTask();
        m_current = nullptr;
        m_timer.stop();
    }
    m_capturedTimer.stop();
    m_handOverTimer.stop();
    m_capturedUrl.clear();
    m_busy = false;
}

void XUrlCapture::stopCurrent()
{
    detachCurrent();
    showPage(finishedPageHtml());
    m_pageUrl.clear();
}

void XUrlCapture::beginOne()
{
    if (QWebView* v = view()) {
        v->setMinimumSize(0, 0);
        v->setMaximumSize(0, 0);
    }
    stopCurrent();
    if (m_queue.isEmpty() || !view())
        return;

    CaptureRequest* task = m_queue.takeFirst();
    m_current = task;
    ++m_captureSerial;
    connectTask(task, true);

    const auto cached = m_cache.constFind(task->capturePageUrl());
    if (cached != m_cache.constEnd()) {
        // A stream already caught in the mini browser: nothing to load.
        const VideoPageInfo& info = cached.value();
        task->setCaptureSourcePage(info.pageUrl);
        if (task->captureTitle().isEmpty())
            task->setCaptureTitle(info.title.left(MaxTitleLength));
        task->setCaptureDuration(info.duration.toInt());
        if (!info.thumbnailUrl.isEmpty())
            emit thumbnailCaptured(info.thumbnailUrl);
        if (m_current != task)
            return; // the thumbnail notice ended the task
        m_capturedUrl = task->capturePageUrl();
        m_handOverTimer.start(0);
        return;
    }

    const QUrl url(task->capturePageUrl());
    m_pageUrl = url.toString();
    view()->load(url);
    m_timer.start(scaled(FirstLoadTimeoutMs));
}

void XUrlCapture::failCurrent(int errorCode)
{
    CaptureRequest* task = m_current;
    m_timer.stop();
    emit failed(errorCode);
    // The failure may already have moved the queue on (the task was removed).
    if (m_current == task)
        beginOne();
}

bool XUrlCapture::isOwnRequest(const QNetworkRequest& request) const
{
    QWebView* v = view();
    if (!v)
        return false;
    auto* frame = qobject_cast<QWebFrame*>(request.originatingObject());
    return frame && frame->page() == v->page();
}

// The stream is the download's to fetch: the page's own request for it,
// and any it makes again, is taken here and never sent, so the hidden view
// neither downloads nor buffers any of it.
bool XUrlCapture::takeStreamRequest(const QNetworkRequest& request)
{
    // The feed browser's pages share this manager; only the capture view's
    // own page may supply the current task's stream.
    if (!m_current || !isOwnRequest(request))
        return false;
    const QString text = request.url().toString();
    if (!isVideoStreamUrl(m_pageUrl, text))
        return false;
    qCDebug(lcCapture) << "stream, not fetched by the view:" << text;
    if (!m_capturedUrl.isEmpty())
        return true;
    applyPageInfo();
    if (!m_current)
        return true; // the thumbnail notice ended the task
    m_capturedUrl = text;
    m_loginPageTaskId.clear();
    m_capturedTimer.start(0);
    return true;
}

bool XUrlCapture::checkRequest(QNetworkReply* reply, const QUrl& url)
{
    if (!m_current || !m_capturedUrl.isEmpty() || !reply || !isOwnRequest(reply->request()))
        return false;
    watchForProxyRefusal(reply);
    qCDebug(lcCapture) << url.toString();
    return false;
}

// The view takes an HTTP proxy's refusal for a page and would wait out the
// time-outs, and tells a SOCKS proxy's refusal as a failed load; no reload
// gets past a proxy that refuses the login.
void XUrlCapture::watchForProxyRefusal(QNetworkReply* reply)
{
    const quint64 serial = m_captureSerial;
    connect(reply, &QNetworkReply::errorOccurred, this, [this, serial](QNetworkReply::NetworkError error) {
        if (!proxyRefusedLogin(error) || serial != m_captureSerial)
            return;
        m_refusedCapture = serial;
        // Not inside the reply's own signal: ending the capture replaces the page.
        QTimer::singleShot(0, this, [this, serial] {
            if (m_current && serial == m_captureSerial && m_capturedUrl.isEmpty())
                failCurrent(ProxyLoginRefused);
        });
    });
}

void XUrlCapture::applyPageInfo()
{
    QWebView* v = view();
    CaptureRequest* task = m_current;
    const VideoPageInfo info = parseVideoPageInfo(m_pageUrl, v->title(), v->page()->mainFrame()->toHtml());
    if (task->captureTitle().isEmpty())
        task->setCaptureTitle(info.title.left(MaxTitleLength));
    task->setCaptureDuration(info.duration.toInt());
    if (!info.thumbnailUrl.isEmpty())
        emit thumbnailCaptured(info.thumbnailUrl);
}

void XUrlCapture::onCaptured()
{
    if (!m_current || m_capturedUrl.isEmpty())
        return;
    m_busy = true;
    showPage(finishedPageHtml()); // ends the video page and its player
    m_handOverTimer.start(scaled(HandOverDelayMs));
}

void XUrlCapture::onNotifyDownload()
{
    CaptureRequest* task = m_current;
    emit urlCaptured(m_capturedUrl);
    if (m_current == task) {
        stopCurrent();
        m_capturedUrl.clear();
        beginOne();
    }
    m_busy = false;
}

void XUrlCapture::onPageLoadFinished(QWebView* reportingView, bool ok)
{
    if (!reportingView || reportingView != view() || !m_current)
        return;
    qCDebug(lcCapture) << "page load finished" << ok << "busy" << m_busy;
    if (ok) {
        const QString taskId = m_current->captureId();
        if (!isLoginPage()) {
            // The login took for this task: a later login page is a new one.
            if (taskId == m_loginPageTaskId)
                m_loginPageTaskId.clear();
            scrollWebView();
            return;
        }
        // A page that asks for the login again right after one succeeded
        // would log in forever: the site does not take the account.
        if (!taskId.isEmpty() && taskId == m_loginPageTaskId) {
            failCurrent(LoginRejected);
            return;
        }
        loginWeb();
        // Remembered only while its login runs or has just succeeded.
        if (m_loginState >= 0)
            m_loginPageTaskId = taskId;
        return;
    }
    if (!m_busy)
        failCurrent(m_refusedCapture == m_captureSerial ? ProxyLoginRefused : CaptureLoadFailed);
}

bool XUrlCapture::isLoginPage() const
{
    if (!EditionFlags::siteLogin() || !view() || !needsSiteLogin(m_pageUrl))
        return false;
    const QString html = view()->page()->mainFrame()->toHtml();
    return html.contains(secureNiconicoUrl("/secure/login?site=twniconico"))
        || html.contains(secureNiconicoUrl("/secure/register"));
}

// Players that start only once they are visible start now.
void XUrlCapture::scrollWebView()
{
    QWebView* v = view();
    if (!v)
        return;
    v->setMinimumSize(1, 1);
    v->setMaximumSize(1, 1);
    v->page()->mainFrame()->scroll(100, 360);
}

void XUrlCapture::captureTimeOut()
{
    if (!m_capturedUrl.isEmpty() || !m_current)
        return;
    if (m_reloadCount == 1) {
        failCurrent(CaptureTimedOut);
        return;
    }
    m_reloadCount = 1;
    if (QWebView* v = view()) {
        m_busy = true;
        // A page that never committed has nothing to reload: load it anew.
        if (v->url() == QUrl(m_pageUrl))
            v->reload();
        else
            v->load(QUrl(m_pageUrl));
        m_busy = false;
    }
    m_timer.start(scaled(ReloadTimeoutMs));
}

bool XUrlCapture::checkMiniBrowserRequest(QNetworkReply*, const QUrl& url)
{
    const QString text = url.toString();
    setLastMiniBrowserUrl(text);

    // The login posts through this same manager: start it once the
    // manager is done creating this request. Without an account there is
    // nothing to log in with, and no task should hear of it.
    if (EditionFlags::allSites() && (text == SiteText::NiconicoHomePage || text == SiteText::NiconicoTaiwanHomePage)
        && accountComplete())
        QTimer::singleShot(0, this, &XUrlCapture::loginWeb);

    QWebView* browserView = m_miniBrowserView.data();
    if (!m_miniBrowser || !browserView)
        return false;
    const QString page = browserView->url().toString();
    if (page.contains(SiteText::PbsVideoPagePrefix))
        return false;
    if (!isVideoStreamUrl(page, text))
        return false;
    qCDebug(lcCapture) << "capture in mini browser:" << text;

    if (!m_cache.contains(text)) {
        VideoPageInfo info = parseVideoPageInfo(page, browserView->title(), browserView->page()->mainFrame()->toHtml());
        if (page.contains(SiteText::BreakDomain))
            info.title = browserView->title();
        m_cache.insert(text, info);
    }
    emit urlCapturedFromMiniBrowser(text);
    return true;
}

void XUrlCapture::loginWeb()
{
    m_loginState = 0;
    if (m_current) {
        m_queue.append(m_current);
        stopCurrent();
    }
    if (!EditionFlags::siteLogin()) {
        loginFinished();
        return;
    }
    clearLoginReply();

    QUrl url(accountUrl());
    const QString user = accountUser();
    const QString password = accountPassword();
    if (url.isEmpty() || user.isEmpty() || password.isEmpty()) {
        m_loginState = LoginAccountIncomplete;
        loginFinished();
        return;
    }
    // The account goes over an encrypted, verified connection only.
    if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("https"));
    if (url.scheme() != QLatin1String("https") || !url.isValid()) {
        m_loginState = LoginNoReply;
        loginFinished();
        return;
    }

    QUrlQuery form;
    form.addQueryItem(QStringLiteral("mail"), user);
    form.addQueryItem(QStringLiteral("password"), password);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    // The answer itself tells the outcome: a redirect is read, not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Percent-encode every reserved character so "&", "=" and "+" in the
    // account arrive intact.
    const QByteArray body = QByteArrayLiteral("mail=") + QUrl::toPercentEncoding(user)
        + QByteArrayLiteral("&password=") + QUrl::toPercentEncoding(password);

    m_loginReply = MiniBrowserNetworkAccessManager::instance()->post(request, body);
    if (!m_loginReply || m_loginReply->url().isEmpty()) {
        m_loginState = LoginNoReply;
        loginFinished();
        return;
    }
    connect(m_loginReply, &QNetworkReply::readyRead, this, &XUrlCapture::loginReadyRead);
    connect(m_loginReply, &QNetworkReply::errorOccurred, this, &XUrlCapture::loginError);
    connect(m_loginReply, &QNetworkReply::finished, this, &XUrlCapture::loginFinished);
    connect(m_loginReply, &QNetworkReply::metaDataChanged, this, &XUrlCapture::loginMetaChanged);
    if (m_loginReply->error() != QNetworkReply::NoError) {
        m_loginState = LoginNetworkError;
        loginFinished();
    }
}

// The site answers an accepted login with a bare redirect; any page text
// means it showed its form again.
void XUrlCapture::loginReadyRead() { m_loginState = LoginRejected; }

void XUrlCapture::loginError()
{
    if (m_loginReply)
        qCDebug(lcCapture) << "login error" << m_loginReply->error();
    m_loginState = m_loginReply && proxyRefusedLogin(m_loginReply->error()) ? ProxyLoginRefused : LoginNetworkError;
}

void XUrlCapture::loginMetaChanged() {}

void XUrlCapture::loginFinished()
{
    if (m_loginReply && m_loginState == 0) {
        const int status = m_loginReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 302) {
            const QString target = m_loginReply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().toString();
            if (target.indexOf(QLatin1String("login_form")) > 0 || target.indexOf(QLatin1String("cant_login")) > 0)
                m_loginState = LoginRejected;
        }
    }
    clearLoginReply();

    // A capture begun while the login ran starts again once it is decided:
    // the result page below replaces its page.
    if (m_current && m_loginState <= 0) {
        m_queue.prepend(m_current);
        detachCurrent();
    }
    if (m_loginState == 0) {
        showPage(loginSuccessPageHtml());
        m_loginState = 1;
        beginOne();
        return;
    }
    if (m_loginState > 0)
        return;
    // A task that meets the login page after this failure gets a new try.
    m_loginPageTaskId.clear();
    showPage(loginFailPageHtml());
    failQueuedTasks();
    emit loginFailed(m_loginState);
    // Other sites' tasks never needed the login: they go on.
    if (!m_current && !m_queue.isEmpty() && view())
        beginOne();
}

// Every waiting task of the site ends with the login's error, also those
// that are queued while the others are told (the login has just failed for
// them too).
void XUrlCapture::failQueuedTasks()
{
    const QScopedValueRollback<bool> failing(m_failingQueue, true);
    for (;;) {
        const auto next = std::find_if(m_queue.begin(), m_queue.end(),
                                       waitsForSiteLogin);
        if (next == m_queue.end())
            break;
        CaptureRequest* task = *next;
        m_queue.erase(next);
        m_current = task;
        connectTask(task, false);
        emit failed(m_loginState);
        // A task that left meanwhile was detached already (and may be gone).
        if (m_current == task) {
            disconnectTask();
            m_current = nullptr;
        }
    }
}

void XUrlCapture::clearLoginReply()
{
    if (!m_loginReply)
        return;
    QNetworkReply* reply = m_loginReply;
    m_loginReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void XUrlCapture::loginInfoChanged()
{
    m_loginPageTaskId.clear(); // another account deserves its own try
    if (m_loginState < 0 && !accountUser().isEmpty() && !accountPassword().isEmpty())
        m_loginState = 0;
}
