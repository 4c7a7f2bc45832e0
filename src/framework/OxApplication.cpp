/*
 * Runs the application's life from start to end. Configuration comes first, because the
 * single-instance name, the folders and the window titles are all taken from it; isRunning then
 * either claims the name or hands this start's request to the copy that holds it. Messages from
 * later starts arrive as messageReceived and can raise the activation window. A termination signal
 * sets a flag that exec checks, and a timer keeps ending nested loops until the main one returns.
 */
#include "OxApplication.h"

#include "Ox.h"
#include "OxConfig.h"
#include "OxLang.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "OxSingleInstance.h"
#include "OxSingletons.h"
#include "OxSkin.h"
#include "TerminationSignals.h"

#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>

OxApplication::OxApplication(const QString& id, int& argc, char** argv)
    : QApplication(argc, argv)
    , m_id(id)
{
    setApplicationVersion(QStringLiteral(CLIPFETCH_VERSION));
    // The window may live in the tray; the program ends through its own exits.
    setQuitOnLastWindowClosed(false);
    m_signals = new TerminationSignals(this);
    connect(m_signals, &TerminationSignals::terminationRequested, this, &OxApplication::onTermination);
}

OxApplication::~OxApplication()
{
    // The singletons go while the application object still stands, newest
    // first; the preference store, made first, is saved last.
    OxSingletons::destroyAll();
    // Goes after the singletons, so the preferences are already saved when this object gives up
    // its single-instance guard.
    delete m_instance;
}

OxApplication* OxApplication::instance() { return qobject_cast<OxApplication*>(QCoreApplication::instance()); }

QString OxApplication::versionText()
{
    return OxConfig::instance().productName + QLatin1Char(' ') + QStringLiteral(CLIPFETCH_VERSION);
}

void OxApplication::installTranslators()
{
    OxLangItemModel* langs = OxLangItemModel::instance();
    const QString name = langs->currentLangName();
    if (name != OxLangItemModel::defaultLangName()) {
        auto* qt = new QTranslator(this);
        // A missing Qt catalogue is no error: the unused translator is deleted and Qt's own texts
        // stay untranslated.
        if (qt->load(QStringLiteral("qtbase_") + name, QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
            installTranslator(qt);
        else
            delete qt;
    }
    // Comes after Qt's catalogue because Qt searches the translator installed last first, which
    // lets the program's own texts win.
    langs->installCurrent();
}

bool OxApplication::initCfg(const char* configFile, bool createFolders)
{
    // Must precede everything below: the names set here and the folders made further down are read
    // from the configuration.
    if (configFile)
        OxConfig::reload(QString::fromLocal8Bit(configFile));
    const OxConfig& config = OxConfig::instance();
    // Native settings (cookie policies) and QStandardPaths use these names.
    setOrganizationName(config.companyTitle);
    setApplicationName(config.productKey);
    setApplicationDisplayName(config.productName);
    const QString icon = Ox::programDir() + QStringLiteral("/appicon.ico");
    if (QFileInfo::exists(icon))
        setWindowIcon(QIcon(icon));
    if (createFolders) {
        QDir().mkpath(Ox::appDataPath() + QStringLiteral("/config"));
        // Called for its side effect alone, since tempPath creates the folder it returns.
        Ox::tempPath();
    }
    OxSkinItemModel::instance();
    return true;
}

bool OxApplication::processCmdLine(int argc, char** argv)
{
    // Starts at 1 to skip the program name. The first option recognised ends the scan, and
    // arguments that match nothing are passed over, so a page address leads to false and a normal
    // start.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--version") || !std::strcmp(arg, "-v")) {
            std::printf("%s\n", qPrintable(versionText()));
            std::fflush(stdout);
            return true;
        }
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::printf("%s\n\n%s\n  %s\n  %s\n  %s\n", qPrintable(versionText()),
                        qPrintable(tr("Usage: %1 [options] [page address]").arg(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName())),
                        qPrintable(tr("page address   opens the New Download dialog with it (in the running program, if any)")),
                        qPrintable(tr("--version      prints the version")),
                        qPrintable(tr("--help         prints this text")));
            std::fflush(stdout);
            return true;
        }
    }
    return false;
}

QString OxApplication::startMessage(const QStringList& arguments)
{
    // The program name leads, so "-url," never stands at position 0.
    QString message = QStringLiteral("clipfetch -show");
    // Only the last argument is handed over. A start with the one argument PAGE gives "clipfetch
    // -show -url,PAGE"; a start without arguments gives just "clipfetch -show".
    if (arguments.size() > 1 && !arguments.last().isEmpty())
        message += QStringLiteral(" -url,") + arguments.last();
    return message;
}

bool OxApplication::isRunning(const QString& key)
{
    // The name is fixed by the first call, and a key passed later has no effect. With id "a" and
    // key "b" it is the product key followed by "/a/b"; empty parts add no slash.
    if (!m_instance) {
        QString name = OxConfig::instance().productKey;
        if (!m_id.isEmpty())
            name += QLatin1Char('/') + m_id;
        if (!key.isEmpty())
            name += QLatin1Char('/') + key;
        m_instance = new OxSingleInstance(name);
        connect(m_instance, &OxSingleInstance::messageReceived, this, &OxApplication::messageReceived);
    }
    if (!m_instance->isRunning())
        return false;
    // Here isRunning() was true because the check itself was blocked, so there is no copy to send
    // a request to. Returning true still stops this start, and startFailed tells the two cases
    // apart.
    const QString blocked = m_instance->blockedBy();
    if (!blocked.isEmpty()) {
        failStart(tr("The program cannot start: \"%1\" is in the way of the check for a running copy. "
                     "Remove it, then start the program again.").arg(QDir::toNativeSeparators(blocked)));
        return true;
    }
    // Set before sending, so repeated calls neither deliver the request twice nor repeat a failure
    // message.
    if (!m_sentStart) {
        m_sentStart = true;
        const QString message = startMessage(arguments());
        // The limit counts encoded bytes, not characters: an "é" takes two bytes in UTF-8.
        if (message.toUtf8().size() > OxSingleInstance::MaxMessageBytes) {
            failStart(tr("The page address is too long to hand to the running %1.").arg(applicationDisplayName()));
        } else if (!m_instance->sendMessage(message)) {
            // It took the connection but not the request: it hangs.
            failStart(tr("%1 is already running but does not answer. Wait a moment and start it again; "
                         "if it still does not answer, end the running %1 (with the system monitor, for "
                         "example) and start it again.").arg(applicationDisplayName()));
        }
    }
    return true;
}

void OxApplication::failStart(const QString& text)
{
    m_startFailed = true;
    // The text goes through "%s" because it may contain percent signs, as an encoded address or
    // path can, which must not be read as format directives.
    qCritical("%s", qPrintable(text));
    OxMessageBox::alert(text, applicationDisplayName(), nullptr, false);
}

bool OxApplication::sendMessage(const QString& message, int timeoutMs)
{
    return m_instance && m_instance->sendMessage(message, timeoutMs);
}

void OxApplication::setActivationWindow(QWidget* window, bool activateOnMessage)
{
    m_activationWindow = window;
    // Comparing with the previous setting keeps at most one connection, so calling this again with
    // another window only swaps the pointer that activateWindow reads.
    if (activateOnMessage && !m_activateOnMessage)
        connect(this, &OxApplication::messageReceived, this, &OxApplication::activateWindow);
    else if (!activateOnMessage && m_activateOnMessage)
        disconnect(this, &OxApplication::messageReceived, this, &OxApplication::activateWindow);
    m_activateOnMessage = activateOnMessage;
}

void OxApplication::activateWindow()
{
    // The guarded pointer becomes null when the window is destroyed, and a message arriving after
    // that is simply dropped.
    QWidget* w = m_activationWindow;
    if (!w)
        return;
    // A second start shows the window, hidden to the tray or minimized.
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    if (w->isHidden())
        w->show();
    w->raise();
    w->activateWindow();
}

void OxApplication::onTermination(int signalNumber)
{
    // Further signals are ignored, so terminationRequested is emitted once and a single timer
    // exists.
    if (m_terminating)
        return;
    m_terminating = true;
    emit terminationRequested(signalNumber);
    // The normal way out: exec() returns and main tears everything down.
    // A modal dialog (a question, the New Download dialog of the start)
    // runs a loop of its own that may begin after this; keep closing such
    // dialogs until the main loop has ended.
    m_windDownTimer = new QTimer(this);
    m_windDownTimer->setInterval(200);
    connect(m_windDownTimer, &QTimer::timeout, this, &OxApplication::windDown);
    m_windDownTimer->start();
    windDown();
}

// Closes one dialog per call. With two nested dialogs the first call closes the inner one and a
// tick 200 ms later reaches the outer one. The repeated quit matters too, as it has no effect
// before the main loop runs.
void OxApplication::windDown()
{
    if (QWidget* modal = activeModalWidget())
        modal->close();
    quit();
}

int OxApplication::exec()
{
    // A quit issued before the loop exists is lost, so without this check the loop would start and
    // run until the next timer tick.
    if (m_terminating)
        return 0;
    // Once the loop has returned the timer is stopped, so it cannot close dialogs or call quit
    // during teardown.
    const int result = QApplication::exec();
    if (m_windDownTimer)
        m_windDownTimer->stop();
    return result;
}

OxPref* OxApplication::pref() const { return OxPref::instance(); }
OxSkinItemModel* OxApplication::skinModel() const { return OxSkinItemModel::instance(); }
OxLangItemModel* OxApplication::langModel() const { return OxLangItemModel::instance(); }
