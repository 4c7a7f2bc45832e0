#include "OxScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
bool frameKnown(const QWidget* window) { return window->frameGeometry() != window->geometry(); }

QScreen* screenOf(const QWidget* window)
{
    if (QScreen* at = QGuiApplication::screenAt(window->frameGeometry().center()))
        return at;
    return window->screen();
}
}

OxScreenFit::OxScreenFit(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

void OxScreenFit::keepOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    fit(window);
    if (!frameKnown(window) && !window->findChild<OxScreenFit*>(QString(), Qt::FindDirectChildrenOnly))
        new OxScreenFit(window);
}

bool OxScreenFit::fit(QWidget* window)
{
    if (!window || window->isMaximized() || window->isFullScreen() || window->isMinimized())
        return false;
    const QScreen* screen = screenOf(window);
    if (!screen)
        return false;
    const QRect area = screen->availableGeometry();
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    const QSize border = frame.size() - client.size();

    QSize size = client.size().boundedTo(area.size() - border).expandedTo(window->minimumSize());
    QRect placed(frame.topLeft(), size + border);
    // Only the far edges are pulled in: until the window manager reports
    // where it put a new window, its frame seems to stick out at the top
    // left, and a place off the area there is the stored geometry's to mend.
    if (placed.right() > area.right())
        placed.moveLeft(qMax(area.left(), area.right() + 1 - placed.width()));
    if (placed.bottom() > area.bottom())
        placed.moveTop(qMax(area.top(), area.bottom() + 1 - placed.height()));

    if (size == client.size() && placed.topLeft() == frame.topLeft())
        return false;
    if (size != client.size())
        window->resize(size);
    if (placed.topLeft() != frame.topLeft())
        window->move(placed.topLeft());
    return true;
}

bool OxScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    // A window put where it was asked to be is framed without moving: its
    // first activation or paint after that tells the frame as well.
    const QEvent::Type type = event->type();
    if (watched == m_window
        && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate || type == QEvent::Paint)) {
        if (frameKnown(m_window)) {
            QWidget* window = m_window;
            deleteLater();
            window->removeEventFilter(this);
            fit(window);
        }
    }
    return QObject::eventFilter(watched, event);
}
