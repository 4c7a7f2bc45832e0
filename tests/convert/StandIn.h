#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

// The recording stand-in engine built for these tests (standin_engine.cpp),
// named trx like the real engine.
namespace StandIn {

inline QString dir() { return QStringLiteral(STANDIN_ENGINE_DIR); }
inline QString program() { return dir() + QStringLiteral("/trx"); }

// The runs recorded in a STANDIN_RECORD file, each a list of arguments.
inline QVector<QStringList> runs(const QString& recordFile)
{
    QVector<QStringList> out;
    QFile f(recordFile);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList args;
        for (const QByteArray& a : line.split('\x1f'))
            args << QString::fromUtf8(a);
        out << args;
    }
    return out;
}

// Sets the stand-in's behaviour for the runs that follow.
inline void configure(const QString& record, const QString& accept = QString(), int runMs = 0, int exitCode = 0,
                      bool ignoreQ = false)
{
    qputenv("STANDIN_RECORD", record.toUtf8());
    if (accept.isNull())
        qunsetenv("STANDIN_ACCEPT");
    else
        qputenv("STANDIN_ACCEPT", accept.toUtf8());
    qputenv("STANDIN_RUN_MS", QByteArray::number(runMs));
    qputenv("STANDIN_EXIT", QByteArray::number(exitCode));
    if (ignoreQ)
        qputenv("STANDIN_IGNORE_Q", "1");
    else
        qunsetenv("STANDIN_IGNORE_Q");
}

} // namespace StandIn
