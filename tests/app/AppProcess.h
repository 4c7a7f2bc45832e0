#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// The built program, started as a user would start it (with the test's
// own HOME and display), read from outside.
class AppProcess
{
public:
    explicit AppProcess(const QStringList& args = {});
    // Started with this environment instead of the test's own.
    AppProcess(const QStringList& args, const QProcessEnvironment& environment);
    ~AppProcess();

    static QString programPath();

    // Waits until standard output holds text; false on time-out or exit.
    bool waitForOutput(const QByteArray& text, int timeoutMs = 30000);
    // Sends the signal and waits for the end; the exit code, -1 on
    // time-out, -2 for a crash.
    int signalAndWait(int signalNumber, int timeoutMs = 30000);
    int waitForExit(int timeoutMs = 30000);

    QByteArray output();
    QByteArray errors();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};
