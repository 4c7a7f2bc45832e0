#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The notice before the machine is shut down, hibernated or stood by: it
// counts down and lets the user cancel.
class OxPowerCountdown : public QDialog
{
    Q_OBJECT
public:
    // what: the action as the notice names it ("shut down").
    OxPowerCountdown(const QString& what, int seconds, QWidget* parent = nullptr);

    // True when the time ran out, false when the user cancelled.
    bool run();

private:
    void tick();
    void showLeft();

    QString m_what;
    int m_left;
    QLabel* m_text = nullptr;
    QTimer* m_timer = nullptr;
};
