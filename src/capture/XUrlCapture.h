#pragma once

#include "CaptureRequest.h"
#include "VideoPageInfo.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkReply;
class QNetworkRequest;
class QWebView;

// Error codes a capture or a site login ends with.
enum CaptureError {
    ProxyLoginRefused = -2001,    // the proxy refused the login of the network settings
    CaptureLoadFailed = -2000,    // the capture view failed to load the page
    CaptureTimedOut = -1999,      // no stream request, even after one reload
    LoginRejected = -1998,        // the site refused the account
    LoginNetworkError = -1997,    // the login post failed on the network
    LoginNoReply = -1996,         // the login post could not be sent
    LoginAccountIncomplete = -1995, // login address, user or password empty
};

// Finds the video-stream address of each capture request's page: the page is
// loaded in a hidden view and the first request that the site rules call its
// stream is taken. Requests are captured one at a time, in queue order. Streams
// seen in the mini browser are reported and remembered with their page
// information, so a task made from one starts at once.
class XUrlCapture : public QObject
{
    Q_OBJECT
public:
    static XUrlCapture* instance();
    // Only the login site's own pages and streams ever wait for its login.
    static bool needsSiteLogin(const QString& url);
    ~XUrlCapture() override;

    // The hidden view pages are captured in: any QWebView that reports
    // each of its finished loads with pageLoadFinished(bool).
    template <class View>
    void setWebView(View* view)
    {
        if (!view)
            return;
        connect(view, &View::pageLoadFinished, this, [this, view](bool ok) { onPageLoadFinished(view, ok); });
        setCaptureView(view);
    }
    // Any browser window with a webView() (the mini browser); the window and
    // its view are watched, so neither is touched once it is gone.
    template <class Browser>
    void setMiniBrowser(Browser* browser)
    {
        if (browser)
            setMiniBrowserWindow(browser, browser->webView());
    }

    // False when there is no capture view to load the page in.
    bool addTask(CaptureRequest* task);
    void removeTask(CaptureRequest* task);

    // Request hooks of the two network access managers, which announce
    // their requests to this service from its start. The capture view's
    // manager first asks takeStreamRequest, which takes the page's stream
    // and keeps the view from fetching it (true: the request is not sent).
    bool takeStreamRequest(const QNetworkRequest& request);
    bool checkRequest(QNetworkReply* reply, const QUrl& url);
    bool checkMiniBrowserRequest(QNetworkReply* reply, const QUrl& url);

    // 1 logged in (or no login needed), 0 login running or pending,
    // below 0 the CaptureError of the last failed login.
    int loginState() const { return m_loginState; }

    void clearLoginReply();
    void abortLogin() { clearLoginReply(); }

    // All capture waits (page time-outs, hand-over) scaled by this factor;
    // the default 1.0 can also come from CLIPFETCH_CAPTURE_TIME_SCALE.
    static void setTimeScale(double factor);
    static double timeScale();

    // Page texts the capture view shows between captures.
    static QString finishedPageHtml();
    static QString loginSuccessPageHtml();
    static QString loginFailPageHtml();

signals:
    void urlCapturedFromMiniBrowser(const QString& videoUrl);
    void urlCaptured(const QString& videoUrl);
    void thumbnailCaptured(const QString& imageUrl);
    void failed(int errorCode);
    void loginFailed(int errorCode);

public slots:
    void loginWeb();
    void beginOne();
    void stopCurrent();

private slots:
    void scrollWebView();
    void captureTimeOut();
    void loginReadyRead();
    void loginError();
    void loginMetaChanged();
    void loginFinished();
    void loginInfoChanged();
    void onCaptured();
    void onNotifyDownload();

private:
    XUrlCapture();

    void setCaptureView(QWebView* view);
    void setMiniBrowserWindow(QObject* browser, QWebView* view);
    void onPageLoadFinished(QWebView* view, bool ok);

    QWebView* view() const;
    void showPage(const QString& html);
    void connectTask(CaptureRequest* task, bool withThumbnail);
    void disconnectTask();
    void detachCurrent();
    void failCurrent(int errorCode);
    void applyPageInfo();
    void failQueuedTasks();
    bool isOwnRequest(const QNetworkRequest& request) const;
    void watchForProxyRefusal(QNetworkReply* reply);
    bool isLoginPage() const;
    static int scaled(int ms);

    QPointer<QWebView> m_captureView;
    QPointer<QObject> m_miniBrowser;
    QPointer<QWebView> m_miniBrowserView;
    QString m_pageUrl;
    QString m_capturedUrl;
    QList<CaptureRequest*> m_queue;
    CaptureRequest* m_current = nullptr;
    QList<QMetaObject::Connection> m_answers; // the current request's
    int m_reloadCount = 0;
    quint64 m_captureSerial = 0; // counts captures, so a late reply never ends a later one
    quint64 m_refusedCapture = 0; // the capture whose request the proxy refused
    bool m_busy = false;
    bool m_failingQueue = false;
    QTimer m_timer;
    // The steps between a found stream and the hand-over; stopped when
    // the current task goes, so no other task ever gets its stream.
    QTimer m_capturedTimer;
    QTimer m_handOverTimer;
    int m_loginState = 1;
    QNetworkReply* m_loginReply = nullptr;
    QString m_loginPageTaskId; // the task whose page last asked for the login
    QMap<QString, VideoPageInfo> m_cache;
};
