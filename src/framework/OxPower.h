#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// One power action, run once all tasks have finished.
class OxPowerState
{
public:
    enum State { Quit = 0, Standby = 1, Sleep = 2, Shutdown = 4 };

    OxPowerState(int state, QWidget* parent = nullptr);

    // Quit ends the program through its normal way out (tasks stopped, task
    // list and settings saved); the others first show a notice that counts
    // down and can be cancelled, then save the settings and ask the system,
    // telling the user when it refuses. True when the action was started.
    bool exec();

    int state() const { return m_state; }

    // How long the notice before a shut down, hibernation or stand by
    // counts (30 s); 0 skips it.
    static void setCountdownSeconds(int seconds);

private:
    int m_state;
    QWidget* m_parent;
};

// The keep-awake choice of the Settings dialog, and the reference count of
// the work that wants the machine awake: the sleep lock is held while the
// count is above 0 and the choice is on.
class OxPowerOptionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OxPowerOptionWidget(QWidget* parent = nullptr);

    // The text that says when the machine is kept awake.
    void setStatusLable(const QString& text);
    // Stores the choice shown and applies it to a lock already held.
    void comfirmOption();
    // Shows the default choice (on); stored only by comfirmOption.
    void restoreDefaultOption();
    bool isChecked() const;

    // 1: the user must see the power settings before work starts. Never
    // needed here: the sleep lock needs no system setting.
    static int alertUserMode(QWidget* parent = nullptr);
    static int ref_StopPowerSleep();
    // Takes one reference; the first takes the lock when the stored choice
    // is on, or always with force.
    static void addRef_StopPowerSleep(bool force = false);
    // Gives one back; the last one lets the machine sleep again.
    static void releaseRef_StopPowerSleep();

    static bool storedOption();

signals:
    void checkStateChanged(int state);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* m_status = nullptr;
    QCheckBox* m_check = nullptr;
};
