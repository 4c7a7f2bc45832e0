#pragma once

#include "ExLineEdit.h"

#include <QColor>
#include <QLabel>
#include <QLinearGradient>
#include <QPointer>
#include <QUrl>

class WebView;

// The site icon left of the address; dragging it drags the page's address.
class urlIconLabel : public QLabel
{
    Q_OBJECT
public:
    explicit urlIconLabel(QWidget* parent = nullptr);

    QPointer<WebView> m_webView;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_dragStartPos;
};

// The mini browser's address bar: the page's address with its site icon,
// a light yellow tint on secure pages and the load progress painted
// behind the text while the bar has no focus.
class urlLineEdit : public ExLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString loadingSetting READ loadingSetting WRITE setLoadingSetting)

public:
    explicit urlLineEdit(QWidget* parent = nullptr);

    void setWebView(WebView* webView);
    urlIconLabel* iconLabel() const { return m_iconLabel; }

    QString loadingSetting() const { return m_loadingSetting; }
    void setLoadingSetting(const QString& setting);
    QColor loadingColor() const { return m_loadingColor; }

    // Width in pixels of the progress bar for the view's current progress.
    int progressWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private slots:
    void webViewUrlChanged(const QUrl& url);
    void webViewIconChanged();

private:
    QLinearGradient generateGradient(const QColor& color) const;
    QRect progressContentsRect() const;

    QPointer<WebView> m_webView;
    urlIconLabel* m_iconLabel = nullptr;
    QColor m_defaultBaseColor;
    QString m_loadingSetting;
    QColor m_loadingColor;
};
