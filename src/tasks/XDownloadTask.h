#pragma once

#include "CaptureRequest.h"
#include "DownloadResumeRecord.h"
#include "OwnFiles.h"
#include "StreamAssembly.h"
#include "StreamReply.h"
#include "XTask.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

// The task kind that fetches one video (taskType 0). Started, it hands
// itself to the URL capture service, which calls urlCaptured with the
// page's stream address; the stream is then fetched and written into the
// task's folder in a thread of its own (a StreamReply), continuing a
// partial file with a Range request, within its share of the global speed
// limit, following redirects, asking on until the file holds the stream's
// whole length, and giving up after 20 answers that brought nothing new.
// The page's thumbnail goes to the temporary folder. Downloads cannot
// pause.
class XDownloadTask : public XTask, public CaptureRequest
{
    Q_OBJECT
public:
    XDownloadTask();
    explicit XDownloadTask(const QString& id);
    ~XDownloadTask() override;

    int taskType() const override { return 0; }
    int start() override;
    int pause() override { return -1; }
    int stop() override;
    void deleteFiles() override;
    bool isWritingFile() const override { return m_outputFile.isOpen(); }
    bool ownsOutputFile() const override;

    // Measured speed in bytes per millisecond (about KB/s).
    int speed() const { return m_speed; }
    // This task's share of the global speed limit in KB/s; 0 or below is
    // unlimited.
    void setSpeedLimit(int kbPerSecond);
    int speedLimit() const { return m_speedLimit; }
    int reStartCount() const { return m_reStartCount; }
    int errorCount() const { return m_errorCount; }

    // The media type's usual video extension ("" when it names no known
    // video type; parameters such as codecs= are ignored).
    static QString extensionFromContentType(const QString& contentType);

    static constexpr int MaxRestarts = 20;
    static constexpr int MaxRedirects = 10;
    static constexpr qint64 MaxThumbnailBytes = 4 * 1024 * 1024;
    // Wait before a restart; 1000 ms unless CLIPFETCH_DOWNLOAD_RETRY_MS or
    // this setter says otherwise (tests, benchmarks).
    static void setRetryIntervalMs(int ms);
    static int retryIntervalMs();
    // A stream that sends nothing for this long is restarted like a cut
    // one; 60 s unless CLIPFETCH_DOWNLOAD_STALL_MS or this setter says
    // otherwise.
    static void setStallTimeoutMs(int ms);
    static int stallTimeoutMs();
    // Where the bytes of fileName are written until the file is whole; the
    // video's own name appears only once it is complete.
    static QString partialPath(const QString& fileName) { return fileName + QStringLiteral(".part"); }
    // The server answered with a page (access denied, a login) instead of
    // the video.
    static constexpr int ResultNotVideo = -993;

    // What the capture service reads and fills in.
    QString captureId() const override { return id(); }
    QString capturePageUrl() const override { return url(); }
    QString captureTitle() const override { return title(); }
    void setCaptureTitle(const QString& value) override { setTitle(value); }
    void setCaptureDuration(int seconds) override { setDuration(seconds); }
    void setCaptureSourcePage(const QString& pageUrl) override { setSrcUrl(pageUrl); }

public slots:
    void urlCaptured(const QString& videoUrl) override;
    void thumbnailCaptured(const QString& imageUrl) override;
    void urlCaptureFailed(int error) override;

private slots:
    void downloadReadyRead();
    void error();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void metaDataChanged() {}
    void finished();
    void thumbnailDownloadReadyRead();
    void thumbnailError();
    void thumbnailFinished();
    void reStart();

protected:
    void fileNameMoved(const QString& from, const QString& to) override;

private:
    void sendStreamRequest(const QString& videoUrl);
    // The stored name may lead to files the task did not make: only what
    // its own record describes is continued, anything else at the name
    // stays as it is and the download takes a free name.
    void claimStoredFile();
    // The task's record: as this run keeps it, else as stored.
    DownloadResumeRecord currentRecord() const;
    // Whether the file at the partial name is the one this task wrote.
    bool ownsPartialFile() const;
    // The answer's bytes do not join ours: the file starts again from zero
    // with the next request.
    void startOver();
    // The cookies the stream's server set go to the pages' jar.
    void keepStreamCookies();
    // Whether the body so far is enough to tell a page from the video.
    bool canSniff() const;
    // The file is whole: it takes the video's name.
    void completeFile();
    void checkStall();
    void setupReply();
    // Opens the output file for the reply's body; false while the body is
    // not the stream (a redirect's or an error page's) or on a file error.
    bool openOutput();
    void endWithResult(int result);
    // The end of a transfer: redirect, completion check, restart or end.
    void completeTransfer();
    // Whether the file is whole now that the answer ended; otherwise sets
    // up the next request (partEnded: a part of the rest ended as declared).
    bool answerCompletesFile(QNetworkReply* reply, bool clean, bool& partEnded);
    void closeOutput();
    void abortReplies();
    void discardThumbnail();
    void dropThumbnailFile();
    static bool isStreamStatus(int status) { return status == 200 || status == 206; }
    static bool isFollowable(const QUrl& url);

    int m_speed = 0;
    int m_speedLimit = 0;
    int m_reStartCount = 0;
    qint64 m_resumeOffset = 0;
    // Guarded: a reply goes with its manager.
    QPointer<StreamReply> m_reply;
    QPointer<QNetworkReply> m_thumbReply;
    QString m_capturedUrl;
    QString m_thumbUrl;
    QFile m_outputFile;           // holds the descriptor the stream's thread writes to
    WholeFileWriter m_thumbFile;
    qint64 m_thumbBytes = 0;
    QString m_thumbTempPath;
    int m_errorCount = 0;
    int m_redirects = 0;
    int m_thumbRedirects = 0;
    bool m_bodyIgnored = false;   // the reply's body is not the stream
    bool m_startOver = false;     // the answer's bytes do not join the file
    bool m_confirmEnd = false;    // the request asks from the end: 416 means whole
    bool m_earlierBodyWhole = false; // a 200 to that request: ranges are not served
    StreamAssembly::Ask m_ask;    // what the current request asked for
    qint64 m_furthest = -1;       // the most the partial file held in this run
    bool m_recordLoaded = false;
    DownloadResumeRecord m_record;
    qint64 m_lastReceived = 0;
    QElapsedTimer m_stallClock;   // since the last byte arrived
    QTimer m_stallTimer;
    QTimer m_restartTimer;
};
