#pragma once

#include "TestHttpServer.h"
#include "XDownloadTask.h"

#include <QStringList>

class XWebView;

// A download task that only records what the capture service tells it.
class RecordingTask : public XDownloadTask
{
    Q_OBJECT
public:
    explicit RecordingTask(const QString& url) { setUrl(url); }
    ~RecordingTask() override;

    QStringList streams;
    QStringList thumbnails;
    QList<int> failures;

public slots:
    void urlCaptured(const QString& videoUrl) { streams << videoUrl; }
    void thumbnailCaptured(const QString& imageUrl) { thumbnails << imageUrl; }
    void urlCaptureFailed(int error) { failures << error; }
};

namespace CaptureHarness {
// A fresh framework in the all-sites edition whose traffic goes through
// the given proxy, started here; false when the proxy cannot listen.
bool startOnline(TestHttpServer& proxy);
// Sends the program's traffic through the given local proxy, the way the
// user's network settings would.
void useProxy(quint16 port);
// The hidden capture view as the task panel makes it, handed to the service.
XWebView* installCaptureView();
// What the capture view shows right now (its main frame's markup).
QString captureViewHtml();
// A small page whose player asks for the given stream once it is shown.
QByteArray playerPage(const QString& title, const QString& stream);

// Serves the site fixtures: page, the player script every page loads,
// and the stream.
void routeSite(TestHttpServer& proxy, const QString& page, const QString& fixture, const QString& stream);
void routePlayer(TestHttpServer& proxy);
QString fixturePath(const QString& relativePath);
TestHttpServer::Response page(const QByteArray& html);
TestHttpServer::Response stream();
}
