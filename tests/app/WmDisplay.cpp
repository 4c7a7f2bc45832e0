/*
 * Runs an X server through xvfb-run and asks about its windows with command line tools. start()
 * makes up to five attempts; in each, a shell script prints the display name and authority file,
 * which environment() then hands to the tools. The script waits on its input, so stop() ends
 * everything by closing that pipe. The queries parse the tools' plain text and mean something only
 * after start() has returned true.
 */
#include "WmDisplay.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace {
// Prints the display and its key, starts the window manager when asked,
// and keeps everything up until its input closes (also when the test dies).
const char ServerScript[] = "echo \"$DISPLAY $XAUTHORITY\"\n"
                            "wm=\n"
                            "if [ \"$1\" = wm ]; then openbox --sm-disable >/dev/null 2>&1 & wm=$!; fi\n"
                            "read dummy\n"
                            "[ -n \"$wm\" ] && kill $wm\n";

// Reads the signed number after "label:", so "Width: 640" gives 640. A missing label gives 0,
// which the caller can't tell from a real 0.
int numberAfter(const QString& text, const QString& label)
{
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral(":\\s*(-?\\d+)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}
}

WmDisplay::WmDisplay(const QSize& size, bool windowManager)
    : m_size(size)
    , m_windowManager(windowManager)
{
}

WmDisplay::~WmDisplay()
{
    stop();
}

void WmDisplay::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    // End of input releases the script's read; it then kills the window manager and exits, and
    // xvfb-run takes the server down. Killing is the fallback, as it skips that tidy end.
    m_server.closeWriteChannel();
    if (!m_server.waitForFinished(15000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool WmDisplay::start()
{
    // xvfb-run -a takes the first display number that looks free; a suite
    // started at the same moment may take it too, and one of the two
    // servers then ends at once. That one tries again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (startOnce())
            return true;
        stop();
        // The pause grows from 200 ms to 500, 800 and so on, so two suites that collided drift
        // apart.
        QThread::msleep(200 + 300 * attempt);
    }
    return false;
}

bool WmDisplay::startOnce()
{
    m_display.clear();
    m_authority.clear();
    const QString screen = QStringLiteral("-screen 0 %1x%2x24 -nolisten tcp").arg(m_size.width()).arg(m_size.height());
    // The sh after the script becomes its $0, so the last argument arrives as $1, which the script
    // tests.
    m_server.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"), screen, QStringLiteral("sh"),
                                                QStringLiteral("-c"), QString::fromLatin1(ServerScript), QStringLiteral("sh"),
                                                m_windowManager ? QStringLiteral("wm") : QStringLiteral("plain")});
    if (!m_server.waitForStarted(10000))
        return false;
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    // The line can arrive in pieces, so reading goes on until its newline, the server's end or 30
    // s.
    while (!line.contains('\n') && timer.elapsed() < 30000 && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(500);
        line += m_server.readAllStandardOutput();
    }
    const QStringList parts = QString::fromLocal8Bit(line).trimmed().split(QLatin1Char(' '));
    // Both words are needed: an empty authority leaves one part after trimming and counts as a
    // failure.
    if (parts.size() != 2 || m_server.state() != QProcess::Running) {
        qWarning("the X server did not come up: %s", m_server.readAllStandardError().constData());
        return false;
    }
    m_display = parts.at(0);
    m_authority = parts.at(1);
    if (!m_windowManager)
        return true;
    // The window manager is ready once it names its check window.
    while (timer.elapsed() < 30000) {
        // The same timer runs on, so server and window manager share the 30 s.
        if (run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id")))
            return true;
        QThread::msleep(100);
    }
    return false;
}

QProcessEnvironment WmDisplay::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform chosen for the test run, such as offscreen, would keep the program's windows off
    // this display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("XAUTHORITY"), m_authority);
    return env;
}

QString WmDisplay::run(const QString& program, const QStringList& args) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(program, args);
    // False for a tool that can't be started as well as for one that hangs; callers get an empty
    // text and find nothing in it. The exit code is not looked at.
    if (!tool.waitForFinished(15000)) {
        tool.kill();
        tool.waitForFinished(5000);
        return QString();
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

qulonglong WmDisplay::findWindow(qint64 pid, const QString& title) const
{
    // With --all a window must match both the pid and the name. The title is escaped and anchored
    // at its start, so its characters are taken literally and a suffix may follow.
    const QString found = run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                               QLatin1Char('^') + QRegularExpression::escape(title)});
    // Small tool windows may carry the program's name too: the biggest is meant.
    qulonglong biggest = 0;
    // Starting below zero lets a window without a frame yet, whose null rectangle has area 0,
    // still be returned when there is nothing bigger.
    qint64 area = -1;
    for (const QString& line : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qulonglong window = line.trimmed().toULongLong();
        const QRect frame = frameGeometry(window);
        if (qint64(frame.width()) * frame.height() > area) {
            area = qint64(frame.width()) * frame.height();
            biggest = window;
        }
    }
    return biggest;
}

QRect WmDisplay::frameGeometry(qulonglong window) const
{
    const QString id = QString::number(window);
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    if (!info.contains(QLatin1String("IsViewable")))
        return QRect();
    QRect client(numberAfter(info, QStringLiteral("Absolute upper-left X")),
                 numberAfter(info, QStringLiteral("Absolute upper-left Y")), numberAfter(info, QStringLiteral("Width")),
                 numberAfter(info, QStringLiteral("Height")));
    // left, right, top, bottom; none without a window manager.
    const QString extents = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(extents);
    if (!m.hasMatch())
        return m_windowManager ? QRect() : client; // not framed yet
    // The property lists left, right, top, bottom, but adjust takes left, top, right, bottom. A
    // 400x300 client at (101,120) with extents 1, 1, 20, 5 becomes 402x325 at (100,100).
    client.adjust(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
    return client;
}

QList<qulonglong> WmDisplay::stacking() const
{
    const QString list = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<qulonglong> windows;
    // xprop prints hexadecimal ids and findWindow reads decimal ones; as numbers they compare
    // directly, 0x1c00007 being 29360135.
    const QRegularExpression hex(QStringLiteral("0x([0-9a-fA-F]+)"));
    for (auto it = hex.globalMatch(list); it.hasNext();)
        windows << it.next().captured(1).toULongLong(nullptr, 16);
    return windows;
}

bool WmDisplay::screenshot(const QString& path) const
{
    QProcess ffmpeg;
    ffmpeg.setProcessEnvironment(environment());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                  QStringLiteral("%1x%2").arg(m_size.width()).arg(m_size.height()), QStringLiteral("-i"), m_display,
                  QStringLiteral("-frames:v"), QStringLiteral("1"), path});
    // Finishing in time is not enough: ffmpeg also finishes when it fails, so the exit status and
    // code are checked.
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}
