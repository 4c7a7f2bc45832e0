#include "XDownloadTask.h"

#include "MiniBrowserNetworkAccessManager.h"
#include "ProxySettings.h"
#include "SharedHelpers.h"
#include "StreamAssembly.h"
#include "StreamBodySniffer.h"
#include "StreamReply.h"
#include "XPref_General.h"
#include "XPref_Task.h"
#include "XUrlCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

// Stream addresses carry session tokens: off unless asked for.
Q_LOGGING_CATEGORY(lcDownload, "clipfetch.download", QtInfoMsg)

namespace {

static_assert(StreamReply::HeadBytes >= StreamBodySniffer::HeadBytes, "the first bytes tell a page from the video");

// BlogTV serves live recordings that cannot be continued.
const QString BlogTvDomain = QStringLiteral("blogtv.com");

int g_retryIntervalMs = -1;
int g_stallTimeoutMs = -1;

// A wait that tests and benchmarks shorten: set, else from the environment
// (when it is at least `least`), else the usual value.
int msSetting(int& value, const char* envName, int usual, int least)
{
    if (value < 0) {
        bool ok = false;
        const int fromEnv = qEnvironmentVariableIntValue(envName, &ok);
        value = ok && fromEnv >= least ? fromEnv : usual;
    }
    return value;
}
int httpStatus(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Where a 3xx reply sends us, resolved against the reply's own address;
// empty when the reply is no redirect.
QUrl redirectTarget(const QNetworkReply* reply)
{
    const int status = httpStatus(reply);
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status < 300 || status >= 400 || target.isEmpty())
        return QUrl();
    return reply->url().resolved(target);
}

// Anything at all at the name, a link to nothing included.
bool somethingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

XDownloadTask::XDownloadTask()
{
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &XDownloadTask::reStart);
    connect(&m_stallTimer, &QTimer::timeout, this, &XDownloadTask::checkStall);
}

XDownloadTask::XDownloadTask(const QString& id)
    : XTask(id)
{
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &XDownloadTask::reStart);
    connect(&m_stallTimer, &QTimer::timeout, this, &XDownloadTask::checkStall);
}

XDownloadTask::~XDownloadTask()
{
    if (m_status == STATUS_CAPTURING)
        XUrlCapture::instance()->removeTask(this);
    m_restartTimer.stop();
    for (QNetworkReply* reply : {static_cast<QNetworkReply*>(m_reply), static_cast<QNetworkReply*>(m_thumbReply)}) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }
    m_reply = nullptr;
    m_thumbReply = nullptr;
    // The stream's worker was stopped by the abort: nothing writes any more.
    if (m_outputFile.isOpen())
        m_outputFile.close();
    dropThumbnailFile();
}

void XDownloadTask::setRetryIntervalMs(int ms)
{
    g_retryIntervalMs = ms;
}

int XDownloadTask::retryIntervalMs()
{
    return msSetting(g_retryIntervalMs, "CLIPFETCH_DOWNLOAD_RETRY_MS", 1000, 0);
}

void XDownloadTask::setStallTimeoutMs(int ms)
{
    g_stallTimeoutMs = ms;
}

int XDownloadTask::stallTimeoutMs()
{
    return msSetting(g_stallTimeoutMs, "CLIPFETCH_DOWNLOAD_STALL_MS", 60000, 1);
}

void XDownloadTask::setSpeedLimit(int kbPerSecond)
{
    if (kbPerSecond == m_speedLimit)
        return;
    m_speedLimit = kbPerSecond;
    if (m_reply)
        m_reply->setLimit(kbPerSecond);
}

int XDownloadTask::start()
{
    if (m_status != STATUS_WAITING && m_status != STATUS_STOPPED)
        return -1000;
    m_restartTimer.stop();
    m_capturedUrl.clear();
    if (m_result > 0)
        m_fileName.clear(); // a finished task run again gets a new file
    setProgress(0);
    if (m_result != 0 && !m_srcUrl.isEmpty() && m_url != m_srcUrl && m_errorCount >= MaxRestarts) {
        // The stored stream address keeps failing: capture from the page.
        m_errorCount = 0;
        m_url = m_srcUrl;
    }
    m_result = 0;
    m_reStartCount = 0;
    m_redirects = 0;
    m_confirmEnd = false;
    m_recordLoaded = false;
    m_furthest = -1;
    m_thumbRedirects = 0;
    setStatus(STATUS_CAPTURING);
    if (XUrlCapture::instance()->addTask(this))
        return 0;
    ++m_errorCount;
    qCDebug(lcDownload) << "capture begin failed";
    setResult(-998);
    setStatus(STATUS_STOPPED);
    return -998;
}

int XDownloadTask::stop()
{
    m_restartTimer.stop();
    if (m_status != STATUS_STOPPED) {
        if (m_status == STATUS_CAPTURING)
            XUrlCapture::instance()->removeTask(this);
        setStatus(STATUS_STOPPED);
    }
    abortReplies();
    return 0;
}

void XDownloadTask::abortReplies()
{
    if (QNetworkReply* reply = m_reply) {
        // Still connected: the abort's own finish notice reaches finished()
        // with the task already stopped, which closes the file.
        // Aborted, not closed first: a closed reply counts as finished and
        // ignores the abort, and its connection stays open.
        reply->abort();
        reply->deleteLater();
        m_reply = nullptr;
        m_capturedUrl.clear();
    }
    if (QNetworkReply* reply = m_thumbReply) {
        reply->abort();
        reply->deleteLater();
        m_thumbReply = nullptr;
        m_thumbUrl.clear();
    }
    closeOutput();
    dropThumbnailFile();
}

void XDownloadTask::deleteFiles()
{
    // A partial file is of no use without its task.
    if (!m_fileName.isEmpty() && !isWritingFile() && ownsPartialFile())
        QFile::remove(partialPath(m_fileName));
    if (!m_profileId.isEmpty()) {
        if (!m_fileName.isEmpty() && ownsOutputFile())
            QFile::remove(m_fileName);
        m_fileName.clear();
    }
    DownloadResumeRecord::remove(m_id);
    m_record = DownloadResumeRecord();
    if (!m_thumbTempPath.isEmpty())
        QFile::remove(m_thumbTempPath);
    // The thumbnail the task fetched carries its id; a stored name of any
    // other file is not the task's to delete.
    if (!m_thumbFileName.isEmpty() && QFileInfo(m_thumbFileName).fileName() == m_id + QStringLiteral(".jpg"))
        QFile::remove(m_thumbFileName);
    m_thumbTempPath.clear();
    m_thumbFileName.clear();
    setFileSize(0);
}

QString XDownloadTask::extensionFromContentType(const QString& contentType)
{
    static const QHash<QString, QString> known{
        {QStringLiteral("video/mp4"), QStringLiteral("mp4")},
        {QStringLiteral("video/x-m4v"), QStringLiteral("m4v")},
        {QStringLiteral("video/webm"), QStringLiteral("webm")},
        {QStringLiteral("video/3gpp"), QStringLiteral("3gp")},
        {QStringLiteral("video/3gpp2"), QStringLiteral("3g2")},
        {QStringLiteral("video/quicktime"), QStringLiteral("mov")},
        {QStringLiteral("video/x-msvideo"), QStringLiteral("avi")},
        {QStringLiteral("video/avi"), QStringLiteral("avi")},
        {QStringLiteral("video/x-ms-wmv"), QStringLiteral("wmv")},
        {QStringLiteral("video/x-ms-asf"), QStringLiteral("asf")},
        {QStringLiteral("video/mpeg"), QStringLiteral("mpg")},
        {QStringLiteral("video/mp2t"), QStringLiteral("ts")},
        {QStringLiteral("video/ogg"), QStringLiteral("ogv")},
        {QStringLiteral("video/x-matroska"), QStringLiteral("mkv")},
        {QStringLiteral("video/divx"), QStringLiteral("divx")},
        {QStringLiteral("audio/mpeg"), QStringLiteral("mp3")},
        {QStringLiteral("audio/mp4"), QStringLiteral("m4a")},
    };
    const QString mediaType = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    const int slash = mediaType.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QString();
    const auto it = known.constFind(mediaType);
    if (it != known.constEnd())
        return it.value();
    const QString subtype = mediaType.mid(slash + 1);
    if (subtype.contains(QLatin1String("flv")) || subtype.contains(QLatin1String("flash")))
        return QStringLiteral("flv");
    return QString();
}

bool XDownloadTask::isFollowable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void XDownloadTask::urlCaptured(const QString& videoUrl)
{
    if (!m_capturedUrl.isEmpty() || m_status == STATUS_STOPPED)
        return;
    m_capturedUrl = videoUrl;
    sendStreamRequest(videoUrl);
}

void XDownloadTask::sendStreamRequest(const QString& videoUrl)
{
    const QUrl url(videoUrl);
    if (!isFollowable(url)) {
        qCDebug(lcDownload) << "replay invalid";
        ++m_errorCount;
        endWithResult(-998);
        return;
    }
    QNetworkRequest request(url);
    m_resumeOffset = 0;
    if (!m_recordLoaded) {
        m_record = DownloadResumeRecord::load(m_id);
        m_recordLoaded = true;
        claimStoredFile();
    }
    const bool continuable = !m_url.contains(BlogTvDomain);
    const qint64 size = m_fileName.isEmpty() ? 0 : qMax<qint64>(0, OwnFiles::plainFileSize(partialPath(m_fileName)));
    if (!continuable || size <= 0)
        m_confirmEnd = false;
    if (m_furthest < 0)
        m_furthest = continuable ? size : 0;
    m_ask = StreamAssembly::Ask();
    if (continuable && size > 0) {
        // One byte before the end: an answer from there proves the server
        // continues the same file. Asked from the end itself, only a 416
        // proves a body without length whole.
        m_resumeOffset = m_confirmEnd ? size : size - 1;
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_resumeOffset) + '-');
        m_ask = {size, m_resumeOffset, m_confirmEnd};
        // A changed source answers with all of itself instead.
        if (!m_record.validator().isEmpty())
            request.setRawHeader("If-Range", m_record.validator());
    }
    // The stream's own manager keeps no cookies: the page's go along, and
    // what the stream's server sets is kept with them (keepStreamCookies).
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (QNetworkCookieJar* jar = MiniBrowserNetworkAccessManager::instance()->cookieJar()) {
        const QList<QNetworkCookie> cookies = jar->cookiesForUrl(url);
        if (!cookies.isEmpty())
            request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    }
    // Slow by choice, a limited stream shares the thread of the limited ones.
    const bool limited = m_speedLimit > 0 || XPref_Task::instance()->globalSpeed() > 0;
    m_reply = new StreamReply(request, proxyFromNetworkPrefs(), m_speedLimit, limited, this);
    setupReply();
}

DownloadResumeRecord XDownloadTask::currentRecord() const
{
    return m_recordLoaded ? m_record : DownloadResumeRecord::load(m_id);
}

bool XDownloadTask::ownsPartialFile() const
{
    const QString partial = partialPath(m_fileName);
    const DownloadResumeRecord record = currentRecord();
    return !m_fileName.isEmpty() && record.file == partial && record.matchesFile(partial);
}

bool XDownloadTask::ownsOutputFile() const
{
    if (m_fileName.isEmpty())
        return false;
    const DownloadResumeRecord record = currentRecord();
    // Unfinished, the task writes under the partial name: under the video's
    // name its file stands only when it was made whole just before the
    // program went away.
    const QString named = m_result == 1 ? m_fileName : partialPath(m_fileName);
    return record.file == named && record.matchesFile(m_fileName);
}

void XDownloadTask::claimStoredFile()
{
    if (m_fileName.isEmpty())
        return;
    const QString partial = partialPath(m_fileName);
    const bool atPartial = somethingAt(partial);
    const bool atName = somethingAt(m_fileName);
    if (atPartial ? ownsPartialFile() : !atName)
        return; // our part to continue, or nothing at either name
    if (atPartial && m_record.adoptOlderPart(partial))
        return; // left by the version before, whose record names no file
    if (!atPartial && ownsOutputFile() && OwnFiles::renameNoReplace(m_fileName, partial))
        return; // whole before a crash: continued from its end
    qCDebug(lcDownload) << "the stored name holds a file of someone else: a free name is taken";
    m_record = DownloadResumeRecord();
    DownloadResumeRecord::remove(m_id);
    setFileName(QString());
}

void XDownloadTask::setupReply()
{
    if (!m_reply || m_reply->url().isEmpty()) {
        qCDebug(lcDownload) << "replay invalid";
        ++m_errorCount;
        endWithResult(-998);
        return;
    }
    setStatus(STATUS_DOWNLOADING);
    setProgress(0);
    m_bodyIgnored = false;
    m_startOver = false;
    m_earlierBodyWhole = false;
    m_lastReceived = 0;
    m_stallClock.start();
    m_stallTimer.start(qBound(10, stallTimeoutMs() / 4, 5000));
    connect(m_reply, &QNetworkReply::readyRead, this, &XDownloadTask::downloadReadyRead);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &XDownloadTask::error);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &XDownloadTask::downloadProgress);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &XDownloadTask::metaDataChanged);
    connect(m_reply, &QNetworkReply::finished, this, &XDownloadTask::finished);
    if (m_reply->error() != QNetworkReply::NoError) {
        qCDebug(lcDownload) << "replay error:" << m_reply->error();
        error();
    }
}

bool XDownloadTask::openOutput()
{
    const int status = httpStatus(m_reply);
    if (!isStreamStatus(status)) {
        // A redirect's body or an error page: never the video.
        m_bodyIgnored = true;
        return false;
    }
    const DownloadResumeRecord answer = DownloadResumeRecord::fromReply(m_reply);
    const StreamAnswer stream = StreamAnswer::of(m_reply);
    const qint64 offset = StreamAssembly::offset(m_ask, stream);
    bool overlapMatches = false;
    if (offset > 0 && offset == m_ask.held - 1 && !m_fileName.isEmpty()) {
        // The byte asked for twice must be the one we have.
        QFile file(partialPath(m_fileName));
        overlapMatches = file.open(QIODevice::ReadOnly) && file.seek(offset) && file.read(1) == m_reply->peek(1);
    }
    const bool sameSource = !m_fileName.isEmpty() && m_record.sameSourceAs(answer);
    switch (StreamAssembly::place(m_ask, stream, sameSource, overlapMatches)) {
    case StreamAssembly::Placement::EarlierBodyWhole:
        m_earlierBodyWhole = true;
        m_bodyIgnored = true;
        return false;
    case StreamAssembly::Placement::StartOver:
        startOver();
        return false;
    case StreamAssembly::Placement::Append:
        m_record = m_record.joinedWith(answer);
        break;
    case StreamAssembly::Placement::Rewrite:
        m_record = answer;
        m_record.head = m_reply->peek(DownloadResumeRecord::HeadBytes);
        break;
    }
    m_resumeOffset = offset;
    m_confirmEnd = false;
    if (offset == 0 && StreamBodySniffer::isPage(m_reply->peek(StreamBodySniffer::HeadBytes))) {
        m_result = ResultNotVideo;
        return false;
    }

    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    setFileSize(m_record.total > 0 ? m_record.total : length.isValid() ? m_resumeOffset + length.toLongLong() : 0);

    QString ext = extensionFromContentType(m_reply->header(QNetworkRequest::ContentTypeHeader).toString());
    // Something else holds the video's name: the file takes a free one.
    const bool nameTaken = !m_fileName.isEmpty() && somethingAt(m_fileName);
    if (m_fileName.isEmpty() || nameTaken || (!ext.isEmpty() && ext != suffixAfterLastDot(m_fileName))) {
        if (ext.isEmpty())
            ext = m_fileName.isEmpty() ? QString() : suffixAfterLastDot(QFileInfo(m_fileName).fileName());
        if (ext.isEmpty())
            ext = QStringLiteral("flv");
        if (m_title.trimmed().isEmpty())
            m_title = QStringLiteral("download");
        const QString oldName = m_fileName;
        const QString newName = makeFilePath(ext);
        if (!oldName.isEmpty() && !newName.isEmpty()) {
            if (m_resumeOffset > 0) {
                // The part already fetched moves along to the new name.
                if (!OwnFiles::renameNoReplace(partialPath(oldName), partialPath(newName))) {
                    m_resumeOffset = 0;
                    m_bodyIgnored = true;
                    return false;
                }
            } else {
                // A leftover of another type is no part of the new file.
                QFile::remove(partialPath(oldName));
            }
        }
        // The task file names the file before any byte of it exists.
        setFileName(newName);
    }
    if (m_fileName.isEmpty()) {
        m_result = -997;
        return false;
    }
    // Named before the file is made: a file at the name that no record
    // names is never the task's own.
    m_record.file = partialPath(m_fileName);
    if (m_record != DownloadResumeRecord::load(m_id))
        DownloadResumeRecord::save(m_id, m_record);
    // Read-write, not append: appending ignores the position on Linux.
    // Never through a link found at the name.
    if (!OwnFiles::openForUpdate(m_outputFile, partialPath(m_fileName)) || !m_outputFile.resize(m_resumeOffset)
        || !m_outputFile.seek(m_resumeOffset)) {
        if (m_outputFile.isOpen())
            m_outputFile.close();
        m_result = -996;
        return false;
    }
    const int cacheSize = XPref_Task::instance()->cacheSize();
    m_reply->writeBodyTo(m_outputFile.handle(), m_resumeOffset, cacheSize < 1 ? 2048 : cacheSize);
    return true;
}

void XDownloadTask::downloadReadyRead()
{
    // Only the answer's first bytes come here: the body goes from the
    // stream's own thread to the file, or is dropped there.
    if (!m_reply || m_outputFile.isOpen() || m_bodyIgnored)
        return;
    keepStreamCookies();
    if (!canSniff())
        return; // more of the body first
    if (!openOutput() && m_result < 0) {
        endWithResult(m_result);
        return;
    }
    if (m_startOver || m_earlierBodyWhole) {
        m_reply->abort(); // the end decides: a restart, or the file is whole
        return;
    }
    if (!m_outputFile.isOpen())
        m_reply->discardBody();
}

void XDownloadTask::keepStreamCookies()
{
    const auto cookies = m_reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    QNetworkCookieJar* jar = MiniBrowserNetworkAccessManager::instance()->cookieJar();
    if (!cookies.isEmpty() && jar)
        jar->setCookiesFromUrl(cookies, m_reply->url());
}

bool XDownloadTask::canSniff() const
{
    return m_reply->bytesAvailable() >= StreamBodySniffer::HeadBytes || m_reply->isFinished()
        || !isStreamStatus(httpStatus(m_reply));
}

void XDownloadTask::startOver()
{
    // Removed, not truncated by name: a link there goes, never its target.
    if (!m_fileName.isEmpty())
        QFile::remove(partialPath(m_fileName));
    DownloadResumeRecord::remove(m_id);
    m_record = DownloadResumeRecord();
    m_confirmEnd = false;
    m_furthest = 0;
    m_bodyIgnored = true;
    m_startOver = true;
}

void XDownloadTask::checkStall()
{
    if (!m_reply || m_reply->isFinished()) {
        m_stallTimer.stop();
        return;
    }
    // Data that the speed limit holds back is no stall of the server.
    if (m_reply->holdsBack())
        m_stallClock.restart();
    if (m_stallClock.elapsed() < stallTimeoutMs())
        return;
    qCDebug(lcDownload) << "no data for" << stallTimeoutMs() << "ms: restarting";
    m_stallTimer.stop();
    m_reply->abort(); // ends as a cut transfer: restarted
}

void XDownloadTask::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesReceived != m_lastReceived) {
        m_lastReceived = bytesReceived;
        m_stallClock.restart();
    }
    if (!m_reply || !isStreamStatus(httpStatus(m_reply)) || m_bodyIgnored)
        return;
    m_speed = m_reply->speed();
    // Qt reports the bytes received as the total once a body without a
    // length ended: only a declared length is the total.
    if (bytesTotal == -1 || !m_reply->header(QNetworkRequest::ContentLengthHeader).isValid()) {
        setProgress(-1);
        return;
    }
    if (bytesTotal <= 0)
        return;
    if (!m_outputFile.isOpen())
        return;
    // A part may hold less than the rest: the stream's own length is the whole.
    const qint64 whole = m_record.total > 0 ? m_record.total : m_resumeOffset + bytesTotal;
    setFileSize(whole);
    setProgress(int(qMin<qint64>(100, (m_resumeOffset + bytesReceived) * 100 / whole)));
}

void XDownloadTask::finished()
{
    auto* from = qobject_cast<QNetworkReply*>(sender());
    if (from && from != m_reply)
        return; // a reply we already let go of
    if (m_reply && m_reply->writeFailed() && m_status != STATUS_STOPPED) {
        endWithResult(-995);
        return;
    }
    completeTransfer();
}

void XDownloadTask::completeTransfer()
{
    m_speed = 0;
    StreamReply* reply = m_reply;

    if (reply && m_status != STATUS_STOPPED) {
        const QUrl next = redirectTarget(reply);
        if (!next.isEmpty()) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
            m_reply = nullptr;
            m_capturedUrl.clear();
            closeOutput();
            if (++m_redirects > MaxRedirects || !isFollowable(next)) {
                qCDebug(lcDownload) << "redirect refused";
                ++m_errorCount;
                endWithResult(-998);
                return;
            }
            urlCaptured(next.toString());
            return;
        }
    }

    m_stallTimer.stop();
    auto isClean = [&] {
        return reply && reply->error() == QNetworkReply::NoError && !m_bodyIgnored && isStreamStatus(httpStatus(reply));
    };
    const bool clean = isClean();
    bool partEnded = false; // a part of the rest, whole in itself
    if (answerCompletesFile(reply, clean, partEnded))
        completeFile();

    if (m_status == STATUS_STOPPED)
        return;
    if (m_result == 0) {
        // An answer that brought the file no further is an attempt that
        // failed. Only a part that ended as declared and brought enough is
        // followed at once; every other request waits its interval.
        const qint64 size = m_fileName.isEmpty() ? 0 : QFileInfo(partialPath(m_fileName)).size();
        if (StreamAssembly::broughtNothing(size, m_furthest))
            ++m_reStartCount;
        const bool atOnce = partEnded && StreamAssembly::followAtOnce(size - m_furthest);
        m_furthest = qMax(m_furthest, size);
        if (m_reStartCount < MaxRestarts) {
            m_restartTimer.start(atOnce ? 0 : retryIntervalMs());
            return;
        }
        m_result = -998;
        qCDebug(lcDownload) << "retry number over";
    }
    if (m_result < 0)
        m_speed = 0;
    setStatus(STATUS_STOPPED);
}

bool XDownloadTask::answerCompletesFile(QNetworkReply* reply, bool clean, bool& partEnded)
{
    const bool running = m_result == 0 && m_status != STATUS_STOPPED;
    if (m_outputFile.isOpen()) {
        const qint64 size = m_outputFile.size();
        closeOutput();
        if (!running || !clean)
            return false;
        switch (StreamAssembly::judge(size, size - m_resumeOffset, m_record.total, StreamAnswer::of(reply),
                                      m_record.takesRanges)) {
        case StreamAssembly::Verdict::Whole:
            return true;
        case StreamAssembly::Verdict::CheckEnd:
            m_confirmEnd = true;
            return false;
        case StreamAssembly::Verdict::StartOver:
            startOver();
            return false;
        case StreamAssembly::Verdict::Continue:
            partEnded = true;
            return false;
        case StreamAssembly::Verdict::Cut:
            return false;
        }
        return false;
    }
    if (running && m_earlierBodyWhole)
        return true;
    if (running && reply && m_confirmEnd && httpStatus(reply) == 416) {
        const qint64 named = StreamAnswer::of(reply).total;
        if (named < 0 || named == QFileInfo(partialPath(m_fileName)).size())
            return true;
        startOver(); // the source is no longer what we have
    }
    return false;
}

void XDownloadTask::completeFile()
{
    const QString partial = partialPath(m_fileName);
    const qint64 size = QFileInfo(partial).size();
    // Never over anything at the name, and never by a copy that could
    // write through a link there.
    if (!OwnFiles::renameNoReplace(partial, m_fileName)) {
        // The name was taken meanwhile: the next free one.
        const QString other = makeFilePath(suffixAfterLastDot(QFileInfo(m_fileName).fileName()));
        if (other.isEmpty() || !OwnFiles::renameNoReplace(partial, other)) {
            m_result = -995;
            return;
        }
        setFileName(other);
    }
    // From now on the record shows the finished video as the task's own.
    DownloadResumeRecord finished;
    finished.file = m_fileName;
    finished.head = m_record.head;
    finished.total = size;
    m_record = finished;
    m_recordLoaded = true;
    DownloadResumeRecord::saveLater(m_id, finished);
    m_confirmEnd = false;
    setFileSize(size);
    setProgress(100);
    setResult(1);
}

void XDownloadTask::fileNameMoved(const QString& from, const QString& to)
{
    // The record follows the finished video; of an unfinished download,
    // only the part this task wrote follows. fileName already names the
    // new place, so the record is asked about the old one.
    DownloadResumeRecord record = currentRecord();
    const QString partial = partialPath(from);
    const bool finished = record.file == from;
    if (!finished && record.file != partial)
        return;
    // Without a part, the whole file moved under the video's name.
    if (!finished && OwnFiles::isPlainFile(partial)
        && (!record.matchesFile(partial) || !QFile::rename(partial, partialPath(to))))
        return;
    record.file = finished ? to : partialPath(to);
    if (m_recordLoaded)
        m_record = record;
    // A part must stay ours across a crash; a finished video can wait.
    if (finished)
        DownloadResumeRecord::saveLater(m_id, record);
    else
        DownloadResumeRecord::save(m_id, record);
}

void XDownloadTask::reStart()
{
    if (m_status == STATUS_STOPPED)
        return;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    closeOutput();
    const QString url = m_capturedUrl;
    m_capturedUrl.clear();
    m_redirects = 0;
    urlCaptured(url);
}

void XDownloadTask::error()
{
    if (m_status == STATUS_STOPPED)
        return;
    if (m_reply && proxyRefusedLogin(m_reply->error())) {
        // Every retry would be refused the same way.
        ++m_errorCount;
        endWithResult(ProxyLoginRefused);
        return;
    }
    if (m_reStartCount < MaxRestarts) {
        ++m_errorCount; // finished() drives the restart
        return;
    }
    closeOutput();
    setFileSize(0);
    if (!m_fileName.isEmpty())
        QFile::remove(partialPath(m_fileName));
    DownloadResumeRecord::remove(m_id);
    m_result = -998;
    qCDebug(lcDownload) << "error(), retry number over";
    setStatus(STATUS_STOPPED);
}

void XDownloadTask::endWithResult(int result)
{
    m_result = result;
    m_speed = 0;
    m_restartTimer.stop();
    m_stallTimer.stop();
    if (QNetworkReply* reply = m_reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        m_reply = nullptr;
    }
    m_capturedUrl.clear();
    closeOutput();
    setStatus(STATUS_STOPPED);
}

void XDownloadTask::closeOutput()
{
    if (!m_outputFile.isOpen())
        return;
    m_outputFile.close();
    fileWritingFinished();
}

void XDownloadTask::urlCaptureFailed(int error)
{
    m_result = error;
    setStatus(STATUS_STOPPED);
}

void XDownloadTask::thumbnailCaptured(const QString& imageUrl)
{
    if (!m_thumbFileName.isEmpty() || m_status == STATUS_STOPPED || m_thumbReply)
        return;
    const QUrl url(imageUrl);
    if (!isFollowable(url))
        return;
    m_thumbUrl = imageUrl;
    m_thumbReply = MiniBrowserNetworkAccessManager::instance()->get(QNetworkRequest(url));
    if (!m_thumbReply || m_thumbReply->url().isEmpty()) {
        thumbnailFinished();
        return;
    }
    connect(m_thumbReply, &QNetworkReply::readyRead, this, &XDownloadTask::thumbnailDownloadReadyRead);
    connect(m_thumbReply, &QNetworkReply::errorOccurred, this, &XDownloadTask::thumbnailError);
    connect(m_thumbReply, &QNetworkReply::finished, this, &XDownloadTask::thumbnailFinished);
    if (m_thumbReply->error() != QNetworkReply::NoError)
        thumbnailFinished();
}

void XDownloadTask::thumbnailDownloadReadyRead()
{
    if (!m_thumbReply)
        return;
    if (httpStatus(m_thumbReply) != 200) {
        m_thumbReply->readAll();
        return;
    }
    if (!m_thumbFile.isOpen()) {
        const QString folder = XPref_General::instance()->tempPath();
        QDir().mkpath(folder);
        m_thumbTempPath = folder + QLatin1Char('/') + m_id + QStringLiteral(".jpg");
        m_thumbFile.setFileName(m_thumbTempPath);
        m_thumbBytes = 0;
        if (!m_thumbFile.open(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                              | QFileDevice::ReadOther)) {
            m_thumbReply->readAll();
            return;
        }
    }
    const QByteArray data = m_thumbReply->readAll();
    m_thumbBytes += data.size();
    if (m_thumbBytes > MaxThumbnailBytes) {
        // Not a thumbnail: stop fetching it.
        QNetworkReply* reply = m_thumbReply;
        m_thumbReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        m_thumbUrl.clear();
        dropThumbnailFile();
        return;
    }
    m_thumbFile.write(data);
}

void XDownloadTask::thumbnailFinished()
{
    QNetworkReply* reply = m_thumbReply;
    if (reply && reply->error() == QNetworkReply::NoError && !m_thumbFile.isOpen()) {
        const QUrl next = redirectTarget(reply);
        if (!next.isEmpty()) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
            m_thumbReply = nullptr;
            m_thumbUrl.clear();
            if (++m_thumbRedirects <= MaxRedirects)
                thumbnailCaptured(next.toString());
            return;
        }
    }
    const bool clean = reply && reply->error() == QNetworkReply::NoError && httpStatus(reply) == 200;
    if (m_thumbFile.isOpen()) {
        if (clean && m_thumbBytes > 0 && m_thumbFile.commit())
            setThumbFileName(m_thumbTempPath);
        else
            dropThumbnailFile();
    }
    if (reply) {
        reply->disconnect(this);
        reply->deleteLater();
        m_thumbReply = nullptr;
    }
}

void XDownloadTask::thumbnailError()
{
    discardThumbnail();
}

void XDownloadTask::dropThumbnailFile()
{
    if (!m_thumbFile.isOpen())
        return;
    m_thumbFile.cancel();
}

void XDownloadTask::discardThumbnail()
{
    dropThumbnailFile();
    if (!m_thumbTempPath.isEmpty() && m_thumbTempPath != m_thumbFileName)
        QFile::remove(m_thumbTempPath);
}
