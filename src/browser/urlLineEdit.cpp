/*
 * Keeps an address bar in step with a WebView: the view's signals refresh the text, the icon and
 * the painting, and nothing here loads a page. Until setWebView is called, and again once the view
 * is gone, the tracked pointers are null and the code falls back to a default icon, no progress
 * and the plain background. A paint first sets the background brush by the page's scheme, lets the
 * base class draw, then adds the progress bar.
 */
#include "urlLineEdit.h"

#include "WebView.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QWebSettings>

urlIconLabel::urlIconLabel(QWidget* parent)
    : QLabel(parent)
{
    setMinimumWidth(16);
    setMinimumHeight(16);
}

void urlIconLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragStartPos = event->pos();
    QLabel::mousePressEvent(event);
}

void urlIconLabel::mouseMoveEvent(QMouseEvent* event)
{
    // A drag needs the left button alone, a move beyond the platform's drag distance, so that a
    // shaky click starts none, and a view that still exists.
    if (event->buttons() == Qt::LeftButton
        && (event->pos() - m_dragStartPos).manhattanLength() > QApplication::startDragDistance()
        && m_webView) {
        auto* drag = new QDrag(this);
        auto* mimeData = new QMimeData;
        const QUrl url = m_webView->url();
        // The address goes out both as text and as a URL, so plain text fields and link targets
        // can each take the drop.
        mimeData->setText(QString::fromUtf8(url.toEncoded()));
        mimeData->setUrls({url});
        drag->setMimeData(mimeData);
        drag->exec(Qt::MoveAction);
    }
}

urlLineEdit::urlLineEdit(QWidget* parent)
    : ExLineEdit(parent)
{
    m_iconLabel = new urlIconLabel(this);
    m_iconLabel->resize(16, 16);
    setLeftWidget(m_iconLabel);
    // Must be read before the first paint: paintEvent replaces the palette's base brush, and this
    // colour is what it returns to on pages that are not https.
    m_defaultBaseColor = palette().color(QPalette::Base);
    webViewIconChanged();
    m_loadingColor = QColor(QStringLiteral("green"));
}

void urlLineEdit::setWebView(WebView* webView)
{
    m_webView = webView;
    m_iconLabel->m_webView = webView;
    connect(webView, &QWebView::urlChanged, this, &urlLineEdit::webViewUrlChanged);
    connect(webView, &QWebView::loadFinished, this, &urlLineEdit::webViewIconChanged);
    connect(webView, &QWebView::iconChanged, this, &urlLineEdit::webViewIconChanged);
    // update() is overloaded; this picks the form without arguments, and the signal's percentage
    // is dropped because painting asks the view for it.
    connect(webView, &QWebView::loadProgress, this, QOverload<>::of(&QWidget::update));
}

void urlLineEdit::setLoadingSetting(const QString& setting)
{
    m_loadingSetting = setting;
    // Takes "red,green,blue": "0,128,0" gives a mid green. With any other number of parts the
    // string is still stored but the colour stays as it was; a part that is no number counts as 0.
    const QStringList parts = setting.split(QLatin1Char(','));
    if (parts.size() != 3)
        return;
    m_loadingColor = QColor(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt(), 255);
}

void urlLineEdit::webViewUrlChanged(const QUrl& url)
{
    m_lineEdit->setText(QString::fromUtf8(url.toEncoded()));
    // Shows the start of a long address, where the host stands, instead of its end.
    m_lineEdit->setCursorPosition(0);
    webViewIconChanged();
}

void urlLineEdit::webViewIconChanged()
{
    const QIcon icon = m_webView ? WebView::icon(m_webView->url()) : QWebSettings::iconForUrl(QUrl());
    m_iconLabel->setPixmap(icon.pixmap(16, 16, QIcon::Normal, QIcon::Off));
}

QLinearGradient urlLineEdit::generateGradient(const QColor& color) const
{
    QLinearGradient gradient(0, 0, 0, height());
    // Runs from top to bottom: the plain background at both edges, the full colour in the middle
    // and a lighter shade between, so the band fades into the frame.
    gradient.setColorAt(0, m_defaultBaseColor);
    gradient.setColorAt(0.15, color.lighter(120));
    gradient.setColorAt(0.5, color);
    gradient.setColorAt(0.85, color.lighter(120));
    gradient.setColorAt(1, m_defaultBaseColor);
    return gradient;
}

void urlLineEdit::focusOutEvent(QFocusEvent* event)
{
    // A bar left empty gets the page's address back; text typed but not sent is kept.
    if (m_lineEdit->text().isEmpty() && m_webView)
        m_lineEdit->setText(QString::fromUtf8(m_webView->url().toEncoded()));
    ExLineEdit::focusOutEvent(event);
}

QRect urlLineEdit::progressContentsRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
}

int urlLineEdit::progressWidth() const
{
    if (!m_webView)
        return 0;
    return (progressContentsRect().width() / 100) * m_webView->progress();
}

void urlLineEdit::paintEvent(QPaintEvent* event)
{
    QPalette p = palette();
    if (m_webView && m_webView->url().scheme() == QLatin1String("https"))
        p.setBrush(QPalette::Base, generateGradient(QColor(248, 248, 210)));
    else
        p.setBrush(QPalette::Base, m_defaultBaseColor);
    // Set before the base class paints, and rebuilt each time because the gradient depends on the
    // bar's current height.
    setPalette(p);
    ExLineEdit::paintEvent(event);

    if (m_webView && !hasFocus()) {
        QPainter painter(this);
        const QRect r = progressContentsRect();
        painter.setBrush(generateGradient(m_loadingColor));
        painter.setPen(Qt::transparent);
        painter.drawRect(r.x(), r.y(), progressWidth(), r.height());
    }
}
