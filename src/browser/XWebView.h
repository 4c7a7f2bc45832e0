#pragma once

#include <QWebView>

class XWebPage;

// The hidden capture view and the feed browser's view. Ctrl- or
// middle-click opens a link in the same view, Ctrl+wheel zooms the text,
// and every finished load is reported (the URL capture service listens to
// its hidden view).
class XWebView : public QWebView
{
    Q_OBJECT
public:
    explicit XWebView(QWidget* parent = nullptr);
    ~XWebView() override;

    XWebPage* webPage() const { return m_page; }
    int progress() const { return m_progress; }

signals:
    // A load of this view finished; never one cut short by the view's end.
    void pageLoadFinished(bool ok);

public slots:
    void setProgress(int progress);
    void loadFinished(bool ok);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int m_progress = 0;
    XWebPage* m_page = nullptr;
};
