#pragma once

#include <QByteArray>
#include <QtGlobal>

class QNetworkReply;

// What one answer of the stream's server says about its body: where it
// starts in the stream, the stream's whole length, and whether its end is
// declared or only a closed connection.
struct StreamAnswer
{
    int status = 0;
    qint64 first = 0;       // the body's offset in the stream; -1 for a 206 that names none
    qint64 total = -1;      // the stream's length: a 200's Content-Length, a 206's or 416's Content-Range; -1 unknown
    qint64 length = -1;     // the body's own declared length; -1 unknown
    bool declaredEnd = false; // a length or chunks mark the body's end

    static StreamAnswer parse(int status, const QByteArray& contentRange, qint64 contentLength, bool chunked);
    // Qt drops Content-Length when it unpacks a compressed body.
    static StreamAnswer of(const QNetworkReply* reply);
};
