#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OxScreenFit(QWidget* window, std::function<void()> fitted);

    QPointer<QWidget> m_window;
    std::function<void()> m_fitted;
};
