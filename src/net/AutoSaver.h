#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

// Calls its parent's save() slot a while after the last change, so a burst
// of changes costs one write; a steady trickle still saves at least every
// maxWait ms.
class AutoSaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultDelayMs = 3000;
    static constexpr int DefaultMaxWaitMs = 15000;

    explicit AutoSaver(QObject* parent);
    ~AutoSaver() override;

    // Shorter waits for tests.
    void setDelays(int delayMs, int maxWaitMs);

    void saveIfPending();
    bool isPending() const { return m_timer.isActive(); }

public slots:
    void changeOccurred();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer m_timer;
    QElapsedTimer m_firstChange; // invalid while nothing is pending
    int m_delayMs = DefaultDelayMs;
    int m_maxWaitMs = DefaultMaxWaitMs;
};
