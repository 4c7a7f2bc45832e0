/*
 * Turns a reply's status and headers into the facts needed to place its body. of() collects them
 * from the reply and parse() interprets them by status, leaving defaults where a header says
 * nothing usable.
 */
#include "StreamAnswer.h"

#include <QNetworkReply>
#include <QRegularExpression>

StreamAnswer StreamAnswer::parse(int status, const QByteArray& contentRange, qint64 contentLength, bool chunked)
{
    StreamAnswer a;
    a.status = status;
    // Chunks mark the end without telling a length, so the body can have a declared end and still
    // a length of -1.
    a.declaredEnd = chunked || contentLength >= 0;
    a.length = chunked ? -1 : contentLength;
    if (status == 206) {
        static const QRegularExpression re(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"));
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(contentRange));
        // A backward range such as "bytes 5-2/10" counts as unnamed: first becomes -1 and the
        // total stays unknown.
        const bool named = m.hasMatch() && m.captured(1).toLongLong() <= m.captured(2).toLongLong();
        a.first = named ? m.captured(1).toLongLong() : -1;
        if (named && m.captured(3) != QLatin1String("*"))
            a.total = m.captured(3).toLongLong();
    } else if (status == 416) {
        static const QRegularExpression re(QStringLiteral("^\\s*bytes\\s+\\*/(\\d+)\\s*$"));
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(contentRange));
        if (m.hasMatch())
            a.total = m.captured(1).toLongLong();
    } else if (status == 200 && contentLength >= 0) {
        a.total = contentLength;
    }
    return a;
}

StreamAnswer StreamAnswer::of(const QNetworkReply* reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return parse(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Content-Range"),
                 length.isValid() ? length.toLongLong() : -1,
                 reply->rawHeader("Transfer-Encoding").toLower().contains("chunked"));
}
