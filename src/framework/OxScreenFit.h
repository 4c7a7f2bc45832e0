#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps a top-level window, frame included, inside the available area of
// its screen: a size that does not fit is cut down to it (not below the
// window's minimum), and a window running past the right or bottom edge is
// moved back onto it.
// A window manager frames a new window only after it is shown, so the fit
// is made again once the frame is known, and then the window is left alone.
class OxScreenFit : public QObject
{
    Q_OBJECT
public:
    // Fits the window now, and once more when its frame becomes known.
    static void keepOnScreen(QWidget* window);
    // Fits the window with the frame known now; true when it was changed.
    static bool fit(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OxScreenFit(QWidget* window);

    QPointer<QWidget> m_window;
};
