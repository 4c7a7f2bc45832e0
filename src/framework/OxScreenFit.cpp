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
    const QRect area = screen->availableGeometry();
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    const QSize border = frame.size() - client.size();

    QSize size = client.size().boundedTo(area.size() - border).expandedTo(window->minimumSize());
    QRect placed(frame.topLeft(), size + border);
    if (placed.right() > area.right())
        placed.moveLeft(area.right() + 1 - placed.width());
    if (placed.bottom() > area.bottom())
        placed.moveTop(area.bottom() + 1 - placed.height());
    // The top left only for a place the program gave: one the window
    // manager chose is on the area, though until it reports it a window
    // at the very corner seems to stick out there.
    if (window->testAttribute(Qt::WA_Moved)) {
        placed.moveLeft(qMax(placed.left(), area.left()));
        placed.moveTop(qMax(placed.top(), area.top()));
    }

    if (placed.topLeft() != frame.topLeft()) {
        // Placed by the window itself, not its frame, as the stored place is.
        window->setGeometry(QRect(placed.topLeft() + (client.topLeft() - frame.topLeft()), size));
        return true;
    }
    // A size alone leaves the place to whoever chose it.
    if (size == client.size())
        return false;
    window->resize(size);
    return true;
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
