/*
 * Checks that one instance holds the local socket and that later starts hand their request to it,
 * or stop when they cannot. Process tests start the peer program, follow the lines it prints
 * ("listening", "message:", "alert:") and read its exit code: 10 once the request is handed over,
 * 11 after an alert. They wait for the first peer's "listening" before starting a second, since
 * otherwise either could become the first. The last tests build OxSingleInstance objects inside
 * the test process, where the receiving side needs this thread's event loop. Tests that use the
 * same product key and environment meet at the same socket path, so each must leave it usable for
 * the next.
 */
#include "OxApplication.h"
#include "OxConfig.h"
#include "OxSingleInstance.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QThread>
#include <QtTest>

#include <memory>

#include <cerrno>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A started peer program (tests/framework/oxapp_peer.cpp).
class Peer
{
public:
    // Starts the program and returns without waiting for it. A program that fails to start shows
    // up later, as waitForLine() giving "". The default environment is read at each call, so a
    // Peer sees the variables the test process has at that moment.
    explicit Peer(const QStringList& args = {}, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(OXAPP_PEER));
        process.setArguments(args);
        process.start();
    }
    ~Peer()
    {
        // Asks the peer to end and kills it after 5 seconds. The last wait lets the process go
        // away before the next peer or test wants the same socket path.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
    // Waits for a line that starts with prefix; returns it (without the
    // line end) or "" on time-out or exit.
    QString waitForLine(const QString& prefix, int timeoutMs = 10000)
    {
        // One timer covers the whole call, so a peer that keeps printing other lines cannot
        // stretch the limit.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                // Lines that do not match are consumed too: a later call cannot find them again,
                // so waits must follow the order of the peer's output. They stay in seen for
                // failure messages.
                seen << line;
                if (line.startsWith(prefix))
                    return line;
            }
            // A peer that has ended may still have complete lines in the buffer, so the loop gives
            // up only when both the process and the lines are gone.
            if (process.state() == QProcess::NotRunning && !process.canReadLine())
                return QString();
            // Waits in short slices so that the process state and the time limit are looked at
            // again; the limit can be overrun by about one slice.
            process.waitForReadyRead(200);
        }
        return QString();
    }
    // Gives the exit code, -1 when waitForFinished() reports no end, or -2 after a crash, so
    // neither failure can pass for the codes 10 and 11 the tests expect.
    int finish(int timeoutMs = 10000)
    {
        if (!process.waitForFinished(timeoutMs))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    QProcess process;
    // Every line read so far, trimmed. Only waitForLine() fills it, so output that arrived after
    // its last call is not in here.
    QStringList seen;
};

namespace {
// A socket file at path that nobody listens on.
bool bindSocketFile(const QString& path)
{
    // Binding creates the file, and closing the descriptor does not remove it. What remains is a
    // socket file that refuses connections. Binding fails if something already exists at path.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The comparison is >= to keep room for the ending zero, which the zeroed addr supplies: with
    // 108 bytes in sun_path, a path may have at most 107.
    if (size_t(native.size()) >= sizeof(addr.sun_path)) {
        ::close(fd);
        return false;
    }
    memcpy(addr.sun_path, native.constData(), native.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return bound;
}
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and again for each data row, so no row starts
    // with the framework state of the one before.
    void init() { TestEnv::resetFramework(); }

    void secondStartHandsOverItsRequest_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("address");
        QTest::newRow("no address") << QStringList() << QString();
        QTest::newRow("page address") << QStringList{QStringLiteral("http://www.youtube.com/watch?v=abc&x=1")}
                                      << QStringLiteral("http://www.youtube.com/watch?v=abc&x=1");
        // The address itself contains "-url,", the mark that precedes the address in a message. It
        // shows that the text after the first mark is taken whole, not cut again at the second.
        QTest::newRow("address with spaces and non-ASCII")
            << QStringList{QStringLiteral("http://127.0.0.1/ä b/-url,x")} << QStringLiteral("http://127.0.0.1/ä b/-url,x");
    }
    void secondStartHandsOverItsRequest()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, address);
        Peer first;
        QVERIFY(!first.waitForLine(QStringLiteral("listening")).isEmpty());
        Peer second(args);
        QCOMPARE(second.finish(), 10);
        const QString line = first.waitForLine(QStringLiteral("message:"));
        QVERIFY2(!line.isEmpty(), qPrintable(first.seen.join(QLatin1Char('|'))));
        // "message:" has 8 characters; the rest is the message as the first instance received it.
        const QString message = line.mid(8);
        // Finds the first mark, the one put before the address. With the mark at position 20, the
        // address starts at 25, as "-url," has 5 characters.
        const int at = message.indexOf(QLatin1String("-url,"));
        if (address.isEmpty()) {
            QCOMPARE(at, -1);
        } else {
            QVERIFY(at > 0);
            QCOMPARE(message.mid(at + 5), address);
        }
        // The first one keeps running.
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // An address too long to hand over is said to be so; the running copy
    // answers and goes on.
    void anAddressTooLongToHandOver()
    {
        Peer first;
        QVERIFY(!first.waitForLine(QStringLiteral("listening")).isEmpty());
        // The 17 characters before the filler already put the address over the cap, whatever else
        // the message carries.
        Peer second({QStringLiteral("http://127.0.0.1/") + QString(OxSingleInstance::MaxMessageBytes, QLatin1Char('a'))});
        const QString alert = second.waitForLine(QStringLiteral("alert:"));
        QVERIFY2(alert.contains(QLatin1String("too long")), qPrintable(second.seen.join(QLatin1Char('|'))));
        QCOMPARE(second.finish(), 11);
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    void staleSocketIsTakenOver()
    {
        const QString name = OxSingleInstance::serverNameFor(OxConfig::instance().productKey);
        // A socket file nobody listens on, as a crash leaves it.
        QVERIFY(bindSocketFile(name));
        // Makes sure the file outlived its descriptor; without it the test would only repeat an
        // ordinary first start.
        QVERIFY(QFileInfo::exists(name));

        Peer first;
        QVERIFY2(!first.waitForLine(QStringLiteral("listening")).isEmpty(), qPrintable(first.seen.join(QLatin1Char('|'))));
        // "listening" alone does not prove that the socket can be reached under this name, so a
        // second start has to get through.
        Peer second({QStringLiteral("http://127.0.0.1/v")});
        QCOMPARE(second.finish(), 10);
        QVERIFY(!first.waitForLine(QStringLiteral("message:")).isEmpty());
    }

    // Something else at the socket's path: what is plainly ours to clear
    // is cleared and the start goes on; anything else stops the start with
    // a message that names the path, is never replaced, and never lets two
    // instances run on the same task files.
    void somethingElseAtTheSocketPath_data()
    {
        // shape is what gets put at the path, othersOwn gives it to another user, and recovered
        // says whether the start is expected to clear it and listen.
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("othersOwn");
        QTest::addColumn<bool>("recovered");
        QTest::newRow("empty folder") << "folder" << false << true;
        QTest::newRow("plain file") << "file" << false << true;
        QTest::newRow("folder with contents") << "full folder" << false << false;
        QTest::newRow("another user's socket") << "socket" << true << false;
        QTest::newRow("another user's file") << "file" << true << false;
    }
    void somethingElseAtTheSocketPath()
    {
        QFETCH(QString, shape);
        QFETCH(bool, othersOwn);
        QFETCH(bool, recovered);
        // Changing a file's owner needs root, so these rows are skipped for an ordinary user.
        if (othersOwn && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        const QString name = OxSingleInstance::serverNameFor(OxConfig::instance().productKey);
        const QByteArray path = QFile::encodeName(name);
        // Declared before the peers: runs once they are gone.
        const auto tidy = qScopeGuard([name] {
            // One call clears the folder shapes, the other a file or socket. Both run because what
            // is left depends on the row and on how far the test got.
            QDir(name).removeRecursively();
            QFile::remove(name);
        });
        if (shape == QLatin1String("file")) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (shape == QLatin1String("socket")) {
            QVERIFY(bindSocketFile(name));
        } else {
            QVERIFY(QDir().mkpath(name));
            if (shape == QLatin1String("full folder")) {
                QFile inside(name + QStringLiteral("/keep.txt"));
                QVERIFY(inside.open(QIODevice::WriteOnly));
            }
        }
        if (othersOwn) {
            const passwd* nobody = ::getpwnam("nobody");
            QVERIFY(nobody);
            // lchown and lstat act on the entry itself and would not follow a link, so owner and
            // snapshot concern exactly what sits at the path.
            QCOMPARE(::lchown(path.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        struct stat before;
        // Taken after the change of owner, so the comparison at the end shows only what the starts
        // did.
        QCOMPARE(::lstat(path.constData(), &before), 0);

        Peer first;
        if (recovered) {
            QVERIFY2(!first.waitForLine(QStringLiteral("listening")).isEmpty(), qPrintable(first.seen.join(QLatin1Char('|'))));
            // Neither a folder nor a plain file: the obstacle has been replaced by the socket.
            QVERIFY(QFileInfo(name).exists() && !QFileInfo(name).isDir() && !QFileInfo(name).isFile());
            Peer second({QStringLiteral("http://127.0.0.1/v")});
            QCOMPARE(second.finish(), 10);
            QVERIFY(!first.waitForLine(QStringLiteral("message:")).isEmpty());
            return;
        }
        const QString alert = first.waitForLine(QStringLiteral("alert:"));
        QVERIFY2(alert.contains(name), qPrintable(first.seen.join(QLatin1Char('|'))));
        QCOMPARE(first.finish(), 11);
        // Looks at the lines read up to the alert: the peer must not have announced itself before
        // it gave up.
        QVERIFY(!first.seen.contains(QStringLiteral("listening")));
        // The refused start must not have cleared the way for the next one, so a second start has
        // to fail in the same manner.
        Peer second;
        QVERIFY(!second.waitForLine(QStringLiteral("alert:")).isEmpty());
        QCOMPARE(second.finish(), 11);
        // What was there is left as it was.
        struct stat after;
        QCOMPARE(::lstat(path.constData(), &after), 0);
        // Inode, owner and mode together tell an untouched entry from one that was deleted and
        // made anew or had its rights changed.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
        if (shape == QLatin1String("full folder"))
            QVERIFY(QFileInfo::exists(name + QStringLiteral("/keep.txt")));
    }

    // A running instance of ours that takes the connection but never
    // answers (it hangs): a later start tells the user and fails.
    void aFirstInstanceThatNeverAnswers()
    {
        const QString name = OxSingleInstance::serverNameFor(OxConfig::instance().productKey);
        // The system completes connections to a listening socket by itself, but this thread runs
        // no event loop while it waits for the peer, so nothing accepts or reads them. That is
        // what makes the server look hung.
        QLocalServer hung;
        QVERIFY2(hung.listen(name), qPrintable(hung.errorString()));
        Peer second({QStringLiteral("http://127.0.0.1/v")});
        // The alert comes only after the start has given up on an answer, hence the longer limit
        // than the usual 10 seconds.
        const QString alert = second.waitForLine(QStringLiteral("alert:"), 30000);
        QVERIFY2(alert.contains(QLatin1String("does not answer")), qPrintable(second.seen.join(QLatin1Char('|'))));
        QCOMPARE(second.finish(), 11);
        // The hung instance's socket stays where it is.
        QVERIFY(hung.isListening());
        QVERIFY(QFileInfo::exists(name));
    }

    // Starts that met the hung instance fill its queue of connections; a
    // later start can then not even connect. It must not take the socket
    // for a crash's leftover and run beside the hung instance.
    void aFirstInstanceWhoseQueueIsFull()
    {
        const QString name = OxSingleInstance::serverNameFor(OxConfig::instance().productKey);
        QLocalServer hung;
        QVERIFY2(hung.listen(name), qPrintable(hung.errorString()));
        // The connected descriptors must stay open until the peer is done, as they are what fills
        // the queue. The guard captures the list by reference and closes them on every way out,
        // including a failed check.
        QList<int> waiting;
        const auto closeAll = qScopeGuard([&waiting] {
            for (int fd : qAsConst(waiting))
                ::close(fd);
        });
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(name);
        memcpy(addr.sun_path, native.constData(), native.size());
        for (;;) {
            // Non-blocking, so that connect() on a full queue returns at once with EAGAIN; a
            // blocking socket would hang the test here.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            QVERIFY(fd >= 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
                // Saved first, because close() may overwrite errno.
                const int error = errno;
                ::close(fd);
                // Only EAGAIN means the queue is full. Any other error would leave the test
                // without the state it is about.
                QCOMPARE(error, EAGAIN);
                break;
            }
            waiting << fd;
            // Ends the loop with a failure should the queue never fill.
            QVERIFY(waiting.size() < 100000);
        }
        Peer second({QStringLiteral("http://127.0.0.1/v")});
        const QString alert = second.waitForLine(QStringLiteral("alert:"), 30000);
        QVERIFY2(alert.contains(QLatin1String("does not answer")), qPrintable(second.seen.join(QLatin1Char('|'))));
        QCOMPARE(second.finish(), 11);
        QVERIFY(QFileInfo::exists(name));
    }

    void anotherHomeRunsItsOwnInstance()
    {
        Peer first;
        QVERIFY(!first.waitForLine(QStringLiteral("listening")).isEmpty());
        QTemporaryDir other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_RUNTIME_DIR is left alone, so both peers share the runtime folder and only the home
        // folders can tell them apart. The temporary folder is declared before the second peer and
        // therefore outlives it.
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString dir = other.filePath(QLatin1String(var));
            QDir().mkpath(dir);
            env.insert(QLatin1String(var), dir);
        }
        Peer second({}, env);
        QVERIFY2(!second.waitForLine(QStringLiteral("listening")).isEmpty(), qPrintable(second.seen.join(QLatin1Char('|'))));
        // Expects silence: half a second without a message shows that the second start did not
        // hand over to the first.
        QVERIFY(first.waitForLine(QStringLiteral("message:"), 500).isEmpty());
    }

    void socketIsForTheUserOnly()
    {
        // The constructor already decides the role: here it finds no other instance and listens,
        // with no further call needed.
        OxSingleInstance instance(OxConfig::instance().productKey);
        QVERIFY(!instance.isRunning());
        QVERIFY(instance.isListening());
        const QFileInfo info(instance.serverName());
        QVERIFY(info.exists());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther;
        QCOMPARE(info.permissions() & others, QFileDevice::Permissions());
        // The name lives with the user's runtime files, not in a shared folder.
        QVERIFY(instance.serverName().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    }

    void withoutARuntimeFolderTheSocketStaysPrivate()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // Hidden only while the constructor picks its path; the variable is put back for the code
        // and tests that read it later.
        qunsetenv("XDG_RUNTIME_DIR");
        OxSingleInstance instance(OxConfig::instance().productKey);
        QVERIFY(!instance.isRunning());
        qputenv("XDG_RUNTIME_DIR", runtime);
        const QFileInfo folder(QFileInfo(instance.serverName()).absolutePath());
        QVERIFY2(folder.absoluteFilePath().startsWith(QDir::tempPath() + QStringLiteral("/clipfetch-")),
                 qPrintable(folder.absoluteFilePath()));
        // Checks the folder rather than the socket: without any right for group and others, no
        // other ordinary user can reach what is inside.
        QCOMPARE(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                         | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        // A second start in the same setting finds it.
        qunsetenv("XDG_RUNTIME_DIR");
        // The variable has to be gone again, or this object would look in the runtime folder and
        // miss the first one.
        OxSingleInstance second(OxConfig::instance().productKey);
        // Kept in a variable so that the environment is restored before QVERIFY, which leaves the
        // function on failure.
        const bool running = second.isRunning();
        qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(running);
    }

    // Without a runtime folder the socket lives in a folder of ours in the
    // shared temporary folder. One of that name that another user made is
    // neither used nor changed: the start stops with a message naming it.
    void aSocketFolderOfAnotherUserIsNotUsed()
    {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        // Must match the name the program forms by itself: the temporary folder, the fixed prefix
        // and the numeric user id, for example /tmp/clipfetch-0 for root.
        const QString folder = QDir::tempPath() + QStringLiteral("/clipfetch-") + QString::number(::getuid());
        QVERIFY(QDir().mkpath(folder));
        const auto tidy = qScopeGuard([folder] { QDir(folder).removeRecursively(); });
        const QByteArray path = QFile::encodeName(folder);
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        QCOMPARE(::chown(path.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        // With full rights for everyone, a refusal cannot come from lacking write access. The mode
        // is set explicitly because the umask trims what mkpath() creates, and it is compared
        // again below.
        QCOMPARE(::chmod(path.constData(), 0777), 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed from the peer's environment only; the test process keeps its own.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        Peer start({}, env);
        const QString alert = start.waitForLine(QStringLiteral("alert:"));
        QVERIFY2(alert.contains(folder), qPrintable(start.seen.join(QLatin1Char('|'))));
        QCOMPARE(start.finish(), 11);
        struct stat after;
        QCOMPARE(::lstat(path.constData(), &after), 0);
        QCOMPARE(after.st_uid, nobody->pw_uid);
        QCOMPARE(after.st_mode & 07777, mode_t(0777));
        // QDir::System is needed for sockets to be listed at all; without it, one left in the
        // folder would go unnoticed.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void oversizedMessagesAreRefused()
    {
        OxSingleInstance primary(OxConfig::instance().productKey);
        QVERIFY(!primary.isRunning());
        QSignalSpy received(&primary, &OxSingleInstance::messageReceived);

        // A frame that announces more than the cap is cut off at once.
        QLocalSocket socket;
        socket.connectToServer(primary.serverName());
        QVERIFY(socket.waitForConnected(2000));
        char head[4];
        // A frame starts with its length as four bytes, highest first. This one announces a single
        // byte more than allowed.
        qToBigEndian<quint32>(quint32(OxSingleInstance::MaxMessageBytes + 1), head);
        socket.write(head, 4);
        // Far fewer bytes than announced, so the receiver must act on the length alone: it would
        // wait in vain for the rest.
        socket.write(QByteArray(1000, 'x'));
        socket.flush();
        // Both ends live in this thread. The macro keeps the event loop turning, which lets the
        // primary read the length and hang up.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.count(), 0);

        // The sender side refuses to build such a frame.
        OxSingleInstance client(OxConfig::instance().productKey);
        QVERIFY(!client.sendMessage(QString(OxSingleInstance::MaxMessageBytes + 1, QLatin1Char('y')), 1000));

        // A message at the cap still goes through. The client blocks, so
        // it runs on another thread while this one serves.
        const QString big(OxSingleInstance::MaxMessageBytes, QLatin1Char('z'));
        // Written by the worker and read here only after wait() has returned, so the two threads
        // never touch it at the same time.
        bool sent = false;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            // Created inside the thread that uses it, since Qt's socket objects belong to the
            // thread they are made in.
            OxSingleInstance sender(OxConfig::instance().productKey);
            sent = sender.sendMessage(big, 5000);
        }));
        thread->start();
        // Serves the sender by running the event loop. wait() blocks this thread, so it can only
        // follow once the message has arrived.
        QTRY_COMPARE(received.count(), 1);
        QVERIFY(thread->wait(5000));
        QVERIFY(sent);
        QCOMPARE(received.first().first().toString(), big);
    }

    void receiverMayRunAModalLoop()
    {
        // The program opens the modal New Download dialog from inside the
        // message handler; the sender hangs up while that dialog is open.
        OxSingleInstance primary(OxConfig::instance().productKey);
        QVERIFY(!primary.isRunning());
        std::unique_ptr<QThread> thread;
        QStringList received;
        // Captures by reference: the handler reads whatever thread currently holds, which lets it
        // serve the second sender as well.
        connect(&primary, &OxSingleInstance::messageReceived, this, [&](const QString& message) {
            received << message;
            QEventLoop modal;
            QTimer poll;
            connect(&poll, &QTimer::timeout, &modal, [&] {
                // Keeps the nested loop open until the sender is done and 100 ms more, so that its
                // hang-up is dealt with while the handler is still on the stack.
                if (thread->isFinished())
                    QTimer::singleShot(100, &modal, &QEventLoop::quit);
            });
            poll.start(20);
            modal.exec();
        });
        bool sent = false;
        thread.reset(QThread::create([&] {
            OxSingleInstance sender(OxConfig::instance().productKey);
            sent = sender.sendMessage(QStringLiteral("first"), 5000);
        }));
        thread->start();
        QTRY_COMPARE(received.size(), 1);
        QTRY_VERIFY(thread->isFinished());
        // The sender has to finish while the handler is still open. An answer held back until the
        // handler returned would run into the 5000 ms limit and leave this false.
        QVERIFY(sent);
        // The instance still serves later starts.
        thread.reset(QThread::create([&] {
            OxSingleInstance sender(OxConfig::instance().productKey);
            sent = sender.sendMessage(QStringLiteral("second"), 5000);
        }));
        // The first thread has finished and its handler has returned, so replacing the object was
        // fine; the new one must be stored before it starts, because the handler polls it.
        thread->start();
        QTRY_COMPARE(received.size(), 2);
        QTRY_VERIFY(thread->isFinished());
        // Compares the whole list, so a message delivered twice or out of order would show.
        QCOMPARE(received, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    void startMessageCarriesTheLastArgument()
    {
        // The first argument is the program's own path and must not be taken for an address, so no
        // mark may appear.
        QCOMPARE(OxApplication::startMessage({QStringLiteral("/p/clipfetch")}).indexOf(QLatin1String("-url,")), -1);
        // With two arguments after the program path, the text behind the mark must be the last one
        // alone, without the "a" before it.
        const QString m = OxApplication::startMessage({QStringLiteral("/p/clipfetch"), QStringLiteral("a"), QStringLiteral("http://h/v")});
        QVERIFY(m.indexOf(QLatin1String("-url,")) > 0);
        QCOMPARE(m.mid(m.indexOf(QLatin1String("-url,")) + 5), QStringLiteral("http://h/v"));
    }
};

// Runs with a QCoreApplication: the event loop for sockets and timers is there, but no display is
// needed.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
