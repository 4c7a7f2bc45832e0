#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>

// An X display of its own, of a given size, with the openbox window manager
// on it when asked: the windows of a program started there get a frame, a
// placement and a stacking order as on a desktop. Everything is asked of
// the X server from outside, with the X tools.
class WmDisplay
{
public:
    WmDisplay(const QSize& size, bool windowManager);
    ~WmDisplay();

    // False when the server or the window manager did not come up.
    bool start();
    QString display() const { return m_display; }
    QSize size() const { return m_size; }
    // The environment for a program shown on this display.
    QProcessEnvironment environment() const;

    // The biggest visible window of the process whose title begins with
    // this one (Qt may add the program's name); 0 when none.
    qulonglong findWindow(qint64 pid, const QString& title) const;
    // The window with its frame, in screen pixels; null when it is gone or
    // the window manager has not framed it yet.
    QRect frameGeometry(qulonglong window) const;
    // The windows from the bottom of the stack to its top, as the window
    // manager reports them.
    QList<qulonglong> stacking() const;
    // A picture of the whole screen, as a user sees it.
    bool screenshot(const QString& path) const;

private:
    bool startOnce();
    void stop();
    QString run(const QString& program, const QStringList& args) const;

    QSize m_size;
    bool m_windowManager;
    QProcess m_server;
    QString m_display;
    QString m_authority;
};
