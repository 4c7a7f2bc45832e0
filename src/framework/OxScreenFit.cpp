#include "OxScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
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

OxScreenFit::OxScreenFit(QWidget* window, std::function<void()> fitted)
    : QObject(window)
    , m_window(window)
    , m_fitted(std::move(fitted))
{
    window->installEventFilter(this);
}

void OxScreenFit::keepOnScreen(QWidget* window, std::function<void()> fitted)
{
    if (!window || !window->isWindow())
        return;
    fit(window);
    // Without a window manager no frame ever comes.
    if (fitted)
        fitted();
    if (!frameKnown(window) && !window->findChild<OxScreenFit*>(QString(), Qt::FindDirectChildrenOnly))
        new OxScreenFit(window, std::move(fitted));
}

bool OxScreenFit::fit(QWidget* window)
{
    if (!window || window->isMaximized() || window->isFullScreen() || window->isMinimized())
        return false;
    const QScreen* screen = screenOf(window);
    if (!screen)
        return false;
    const QRect client = window->geometry();
    const QMargins border = borderOf(window);
    // The top left only for a place the program gave: one the window
    // manager chose is on the area, though until it reports it a window
    // at the very corner seems to stick out there.
    const QRect placed = fitted(client, border, screen->availableGeometry(), window->minimumSize(),
                                window->testAttribute(Qt::WA_Moved));
    if (placed.topLeft() != client.topLeft()) {
        // Placed by the window itself, not its frame, as the stored place is.
        window->setGeometry(placed);
        return true;
    }
    // A size alone leaves the place to whoever chose it.
    if (placed.size() == client.size())
        return false;
    window->resize(placed.size());
    return true;
}

QMargins OxScreenFit::borderOf(const QWidget* window)
{
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

QRect OxScreenFit::fitted(const QRect& client, const QMargins& border, const QRect& area, const QSize& minimum,
                         bool topLeftToo)
{
    const QSize borders(border.left() + border.right(), border.top() + border.bottom());
    const QSize size = client.size().boundedTo(area.size() - borders).expandedTo(minimum);
    QRect placed(client.topLeft() - QPoint(border.left(), border.top()), size + borders);
    if (placed.right() > area.right())
        placed.moveLeft(area.right() + 1 - placed.width());
    if (placed.bottom() > area.bottom())
        placed.moveTop(area.bottom() + 1 - placed.height());
    if (topLeftToo) {
        placed.moveLeft(qMax(placed.left(), area.left()));
        placed.moveTop(qMax(placed.top(), area.top()));
    }
    return placed.marginsRemoved(border);
}

bool OxScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    // A window put where it was asked to be is framed without moving: its
    // first activation or paint after that tells the frame as well.
    const QEvent::Type type = event->type();
    if (watched == m_window
        && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate || type == QEvent::Paint)
        && frameKnown(m_window)) {
        QWidget* window = m_window;
        deleteLater();
        window->removeEventFilter(this);
        fit(window);
        if (m_fitted)
            m_fitted();
    }
    return QObject::eventFilter(watched, event);
}
