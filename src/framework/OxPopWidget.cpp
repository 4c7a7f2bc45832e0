/*
 * Shows one notice at a time in a window styled like a tool tip. showText() records the text,
 * creates the window if there is none and passes the record to present(), which fills, sizes,
 * places and shows it and sets the hide timer. Timeout and click both close the window; closing
 * deletes it, and the next text gets a new one.
 */
#include "OxPopWidget.h"

#include "OxSingletons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {
bool g_skinMode = true;
int g_displayMs = 5000;
// A QPointer, because the window deletes itself on close; it then reads null, which showText()
// takes as the sign to make a new one.
QPointer<OxPopWidget> g_popup;

QList<OxPopRecord>& records()
{
    static QList<OxPopRecord> list;
    return list;
}
}

OxPopWidget::OxPopWidget()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("OxPopWidget"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(220);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::close);
}

void OxPopWidget::showText(const QString& title, const QString& text, bool sticky, Qt::Alignment alignment)
{
    OxPopRecord record{title, text, sticky, alignment};
    records().append(record);
    // Without a widget application the notice is recorded but no window is made.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (!g_popup) {
        g_popup = new OxPopWidget;
        // A notice still up at exit goes with the other framework objects.
        OxSingletons::add(&g_popup, [] { delete g_popup.data(); });
    }
    g_popup->present(record);
}

void OxPopWidget::present(const OxPopRecord& record)
{
    m_title->setText(record.title);
    m_title->setVisible(!record.title.isEmpty());
    m_text->setText(record.text);
    m_text->setAlignment(record.alignment);
    // Without the skin the notice takes the palette of a tool tip, so it
    // reads as the desktop's own.
    setAutoFillBackground(true);
    setPalette(g_skinMode ? QApplication::palette(this) : QApplication::palette("QToolTip"));
    // The size must be settled first, since the position is worked out from it.
    adjustSize();
    placeOnScreen();
    show();
    raise();
    // A timer left running by the notice before would close a sticky one; for a timed notice
    // start() begins the full time again.
    if (record.sticky)
        m_hideTimer.stop();
    else
        m_hideTimer.start(displayMs());
}

void OxPopWidget::placeOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The notice's top-left corner is counted back from the far edges: with a right() of 1919 and
    // a width of 250, x is 1919 - 250 - 8 = 1661.
    move(area.right() - width() - 8, area.bottom() - height() - 8);
}

void OxPopWidget::mousePressEvent(QMouseEvent*) { close(); }

int OxPopWidget::displayMs() { return g_displayMs; }
void OxPopWidget::setDisplayMs(int ms) { g_displayMs = ms; }
void OxPopWidget::setSkinMode(bool on) { g_skinMode = on; }
bool OxPopWidget::skinMode() { return g_skinMode; }
OxPopWidget* OxPopWidget::current() { return g_popup.data(); }
QList<OxPopRecord> OxPopWidget::shown() { return records(); }
void OxPopWidget::clearShown() { records().clear(); }
QString OxPopWidget::titleText() const { return m_title->text(); }
QString OxPopWidget::bodyText() const { return m_text->text(); }
