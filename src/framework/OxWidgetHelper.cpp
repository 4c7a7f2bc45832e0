#include "OxWidgetHelper.h"

#include "OxPref.h"
#include "OxScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QRect>
#include <QWidget>

namespace {
const char GeometryGroup[] = "OxWindowGeometry/";

QVariantList borderValue(const QMargins& m) { return {m.left(), m.top(), m.right(), m.bottom()}; }

QMargins borderOf(const QVariant& value)
{
    const QVariantList v = value.toList();
    if (v.size() != 4)
        return {};
    return QMargins(v.at(0).toInt(), v.at(1).toInt(), v.at(2).toInt(), v.at(3).toInt());
}
}

OxWidgetHelper::OxWidgetHelper(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    widget->installEventFilter(this);
}

void OxWidgetHelper::setAllWindowTitle(const QString& title)
{
    if (!m_widget)
        return;
    m_widget->setWindowTitle(title);
    if (QWidget* top = m_widget->window(); top != m_widget)
        top->setWindowTitle(title);
}

void OxWidgetHelper::setDefaultSize(const QSize& size)
{
    m_defaultSize = size;
    if (m_widget)
        m_widget->window()->resize(size);
}

void OxWidgetHelper::enableRestoreFrameGeometry(bool position, bool size, bool state)
{
    m_restorePos = position;
    m_restoreSize = size;
    m_restoreState = state;
}

bool OxWidgetHelper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && m_widget->isWindow() && (m_restorePos || m_restoreSize || m_restoreState)) {
        if (event->type() == QEvent::Show && !m_restored) {
            m_restored = true;
            restoreGeometry(m_widget, m_restorePos, m_restoreSize, m_restoreState);
        } else if (event->type() == QEvent::Hide) {
            saveGeometry(m_widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

QString OxWidgetHelper::storeKey(const QWidget* widget)
{
    QString name = widget->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget->metaObject()->className());
    return QLatin1String(GeometryGroup) + name;
}

void OxWidgetHelper::saveGeometry(const QWidget* widget)
{
    // The frame's position (what move() takes) and the normal size, so a
    // maximized window comes back the size it had.
    QPoint pos = widget->pos();
    QSize size = widget->size();
    if (widget->isMaximized() || widget->isFullScreen()) {
        const QRect normal = widget->normalGeometry();
        pos = normal.topLeft() - (widget->geometry().topLeft() - widget->pos());
        size = normal.size();
    }
    OxPref* pref = OxPref::instance();
    const QString key = storeKey(widget);
    pref->setValue(key + QStringLiteral("/pos"), pos);
    pref->setValue(key + QStringLiteral("/size"), size);
    pref->setValue(key + QStringLiteral("/maximized"), widget->isMaximized());
    // The window without its frame as well: put back the same way, it does
    // not shift by the frame on every run, which a window manager draws
    // only after the window is placed (and at a scale factor, rounded).
    const bool full = widget->isMaximized() || widget->isFullScreen();
    pref->setValue(key + QStringLiteral("/client"), full ? widget->normalGeometry() : widget->geometry());
    // The frame's border once the window manager has told it: the next run
    // can then show the window whole on the screen from its first moment.
    const QMargins border = OxScreenFit::borderOf(widget);
    if (!full && !border.isNull())
        pref->setValue(key + QStringLiteral("/border"), borderValue(border));
}

bool OxWidgetHelper::restoreGeometry(QWidget* widget, bool position, bool size, bool state)
{
    OxPref* pref = OxPref::instance();
    const QString key = storeKey(widget);
    const QVariant pos = pref->value(key + QStringLiteral("/pos"));
    const QVariant sz = pref->value(key + QStringLiteral("/size"));
    if (!pos.isValid() && !sz.isValid())
        return false;
    const QRect client = pref->value(key + QStringLiteral("/client")).toRect();
    QSize restoredSize = widget->size();
    if (size && client.isValid())
        restoredSize = client.size();
    else if (size && sz.isValid() && sz.toSize().isValid())
        restoredSize = sz.toSize();
    // A place on a screen that is gone would leave the window out of reach.
    const QScreen* screen = client.isValid() ? QGuiApplication::screenAt(client.center()) : nullptr;
    if (position && screen) {
        // Fitted before the window manager shows it: a place kept from a
        // run that ended before the window manager's report came, or a
        // screen that got smaller, would first show the frame off its edge.
        const QMargins border = borderOf(pref->value(key + QStringLiteral("/border")));
        widget->setGeometry(OxScreenFit::fitted(QRect(client.topLeft(), restoredSize), border,
                                                screen->availableGeometry(), widget->minimumSize(), true));
    } else {
        widget->resize(restoredSize);
        if (position && !client.isValid() && pos.isValid() && QGuiApplication::screenAt(pos.toPoint() + QPoint(16, 16)))
            widget->move(pos.toPoint());
    }
    if (state && pref->value(key + QStringLiteral("/maximized")).toBool())
        widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
    return true;
}
