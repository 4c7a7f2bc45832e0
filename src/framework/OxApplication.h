#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class OxLangItemModel;
class OxPref;
class OxSingleInstance;
class OxSkinItemModel;
class TerminationSignals;

// The program's application object: one running instance per user, the
// preference store, skins and languages, and an orderly end on SIGTERM or
// SIGINT (the event loop ends; no question is asked).
class OxApplication : public QApplication
{
    Q_OBJECT
public:
    // id: extra text for the single-instance name (empty: the product key).
    OxApplication(const QString& id, int& argc, char** argv);
    ~OxApplication() override;

    static OxApplication* instance();

    void setOxfcVersion(int version) { m_oxfcVersion = version; }
    int oxfcVersion() const { return m_oxfcVersion; }

    // Qt's own texts and the program's, in the stored language.
    void installTranslators();
    // Loads the framework configuration (configFile, or the one beside the
    // program when null), names the application for native settings, makes
    // the data folders when asked, and finds the skins.
    bool initCfg(const char* configFile = nullptr, bool createFolders = true);
    // Options this object answers itself (--help, --version); true: they
    // were handled and the program ends.
    bool processCmdLine(int argc, char** argv);

    // True when another instance runs; that instance then has this start's
    // request (its page address after "-url,", or a plain wake-up). Also
    // true when this start must not go on (startFailed): the user was told why.
    bool isRunning(const QString& key = QString());
    // The check for a running copy could not be made, or the running copy
    // did not take the request: the start ends with a failure.
    bool startFailed() const { return m_startFailed; }
    bool sendMessage(const QString& message, int timeoutMs = 5000);
    // The text a start hands to the running instance.
    static QString startMessage(const QStringList& arguments);

    // The window raised and activated when a message arrives.
    void setActivationWindow(QWidget* window, bool activateOnMessage = true);
    QWidget* activationWindow() const { return m_activationWindow; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    QWidget* mainWindow() const { return m_mainWindow; }

    OxPref* pref() const;
    OxSkinItemModel* skinModel() const;
    OxLangItemModel* langModel() const;

    static QString versionText();

    // The event loop; returns at once when the end was already asked for
    // (a signal that came while a dialog of the start-up was open).
    int exec();
    bool isTerminating() const { return m_terminating; }

signals:
    void messageReceived(const QString& message);
    // Emitted before the loop ends on SIGTERM or SIGINT.
    void terminationRequested(int signalNumber);

public slots:
    void activateWindow();

private:
    void onTermination(int signalNumber);
    void failStart(const QString& text);
    void windDown();

    OxSingleInstance* m_instance = nullptr;
    TerminationSignals* m_signals = nullptr;
    QPointer<QWidget> m_activationWindow;
    QPointer<QWidget> m_mainWindow;
    bool m_activateOnMessage = false;
    bool m_sentStart = false;
    bool m_startFailed = false;
    bool m_terminating = false;
    QTimer* m_windDownTimer = nullptr;
    int m_oxfcVersion = 0;
    QString m_id;
};
