#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One running program per user and data folder. The first start listens on
// a local socket that only its user may open; later starts find it, hand
// over a text and end. A socket left behind by a crash is taken over.
//
// Frame: a 32-bit big-endian byte count, then that many bytes of UTF-8;
// the receiver answers one byte once it has the text.
class OxSingleInstance : public QObject
{
    Q_OBJECT
public:
    // key: the product key; with the user and the data folder it makes the
    // socket's name, so programs of other users or other HOMEs never meet.
    explicit OxSingleInstance(const QString& key, QObject* parent = nullptr);
    ~OxSingleInstance() override;

    // True when another instance answers, or when this one cannot listen
    // (see blockedBy). Otherwise this one becomes the running instance
    // (once) and listens for later starts.
    bool isRunning();
    bool isListening() const;
    // The path that kept this start from listening: something at the
    // socket's place that is not ours to clear, or a socket folder that is
    // not ours. "" when none did.
    QString blockedBy() const { return m_blockedBy; }

    // Hands the text to the running instance; false when none answered in
    // time or the text is too long.
    bool sendMessage(const QString& message, int timeoutMs = 5000);

    QString serverName() const { return m_serverName; }
    static QString serverNameFor(const QString& key);

    static constexpr int MaxMessageBytes = 64 * 1024;

signals:
    void messageReceived(const QString& message);

private:
    bool listen();
    void acceptConnection();
    void readFrom(QLocalSocket* socket);

    QString m_serverName;
    QString m_blockedBy;
    QLocalServer* m_server = nullptr;
};
