#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QMargins;
class QRect;
class QSize;
class QWidget;

// Keeps a top-level window, frame included, inside the available area of
// its screen: a size that does not fit is cut down to it (not below the
// window's minimum), and a window running past an edge is moved back onto it.
// A window manager frames a new window only after it is shown, so the fit
// is made again once the frame is known, and then the window is left alone.
class OxScreenFit : public QObject
{
    Q_OBJECT
public:
    // Fits the window now, and once more when its frame becomes known;
    // fitted runs after each of the two.
    static void keepOnScreen(QWidget* window, std::function<void()> fitted = {});
    // Fits the window with the frame known now; true when it was changed.
    static bool fit(QWidget* window);
    // The frame around the window; none until the window manager reports it.
    static QMargins borderOf(const QWidget* window);
    // Where a window of that client place and frame border goes in the
    // area; its top left is kept off the area's edges only when topLeftToo.
    static QRect fitted(const QRect& client, const QMargins& border, const QRect& area, const QSize& minimum,
                        bool topLeftToo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OxScreenFit(QWidget* window, std::function<void()> fitted);

    QPointer<QWidget> m_window;
    std::function<void()> m_fitted;
};
