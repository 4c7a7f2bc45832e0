#pragma once

#include <QIcon>
#include <QUrl>
#include <QWebView>

class QMenu;
class WebPage;

// The mini browser's view. Beyond the capture view's navigation and zoom
// it has a link menu that can hand a video page to the mini browser, the
// mouse's back and forward buttons, and it remembers the address last
// asked of it until the page has one of its own.
class WebView : public QWebView
{
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    WebPage* webPage() const { return m_page; }
    int progress() const { return m_progress; }

    void loadUrl(const QUrl& url);
    QUrl url() const;
    static QIcon icon(const QUrl& url);

    // The menu for a right click at pos (view coordinates), or nullptr
    // when there is no link there. The caller owns the menu.
    QMenu* createLinkMenu(const QPoint& pos);

    // The process-wide icon database and offline storage folder.
    static void setupWebStorage();
    // The settings the mini browser gives its view.
    void applyBrowserSettings();

signals:
    void on_download_video(QString url);

public slots:
    void setProgress(int progress);
    void loadFinished();
    void downloadRequested(const QNetworkRequest& request);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QUrl m_initialUrl;
    int m_progress = 0;
    WebPage* m_page = nullptr;
};
