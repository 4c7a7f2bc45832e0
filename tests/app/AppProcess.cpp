/*
 * Runs the program as a child process and gathers what it prints in two buffers, which the waiting
 * methods search and fill until a text appears or the process ends.
 */
#include "AppProcess.h"

#include "TestEnv.h"

#include <QElapsedTimer>

#include <csignal>

AppProcess::AppProcess(const QStringList& args)
    : AppProcess(args, QProcessEnvironment::systemEnvironment())
{
}

AppProcess::AppProcess(const QStringList& args, const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(programPath());
    m_process.setArguments(args);
    m_process.start();
    m_process.waitForStarted(10000);
}

AppProcess::~AppProcess()
{
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString AppProcess::programPath() { return TestEnv::appDir() + QStringLiteral("/clipfetch"); }

QByteArray AppProcess::output()
{
    m_out += m_process.readAllStandardOutput();
    return m_out;
}

QByteArray AppProcess::errors()
{
    m_err += m_process.readAllStandardError();
    return m_err;
}

bool AppProcess::waitForOutput(const QByteArray& text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!output().contains(text)) {
        // Output may arrive just before the exit is noticed, so the text is looked for once more.
        if (!running() || timer.elapsed() > timeoutMs)
            return output().contains(text);
        m_process.waitForReadyRead(200);
    }
    return true;
}

int AppProcess::waitForExit(int timeoutMs)
{
    // waitForFinished is also false for a process that had already ended; only one still running
    // counts as a time-out.
    if (!m_process.waitForFinished(timeoutMs) && running())
        return -1;
    output();
    errors();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
}

int AppProcess::signalAndWait(int signalNumber, int timeoutMs)
{
    // An ended process has pid 0, and kill() with 0 would signal the test's own process group.
    if (running())
        ::kill(pid_t(pid()), signalNumber);
    return waitForExit(timeoutMs);
}
