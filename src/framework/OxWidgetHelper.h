#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

// Per-window help of the framework: the title on every window the widget
// makes up, its default size, and its geometry kept across runs.
class OxWidgetHelper : public QObject
{
    Q_OBJECT
public:
    explicit OxWidgetHelper(QWidget* widget);

    // Sets the title of the widget and of its top-level window.
    void setAllWindowTitle(const QString& title);
    // The size the window gets before any stored geometry is applied.
    void setDefaultSize(const QSize& size);
    void setDefaultSize(int width, int height) { setDefaultSize(QSize(width, height)); }
    QSize defaultSize() const { return m_defaultSize; }
    // Which parts of the stored geometry are put back when the window shows
    // (and kept when it hides). All off: the window opens where Qt puts it.
    void enableRestoreFrameGeometry(bool position, bool size, bool state);
    bool restoresPosition() const { return m_restorePos; }

    // The geometry store shared with the window-placement manager.
    static QString storeKey(const QWidget* widget);
    static void saveGeometry(const QWidget* widget);
    // True when a stored geometry was applied.
    static bool restoreGeometry(QWidget* widget, bool position = true, bool size = true, bool state = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
    QSize m_defaultSize;
    bool m_restorePos = false;
    bool m_restoreSize = false;
    bool m_restoreState = false;
    bool m_restored = false;
};
