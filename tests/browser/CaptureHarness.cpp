/*
 * Prepares what the browser tests need around the capture service: a reset framework, a local
 * proxy that takes the program's traffic, routes for the fixtures, and a hidden web view.
 * startOnline comes first, because it resets the framework and starts the proxy; the routes and
 * the view are put in place after it. The view is shared state, kept here so that its markup can
 * be read while a test runs.
 */
#include "CaptureHarness.h"

#include "EditionSwitch.h"
#include "TestEnv.h"
#include "XUrlCapture.h"
#include "XWebView.h"

#include <QPointer>
#include <QWebFrame>

namespace {
// Guarded because the tests delete the view themselves: it then turns null, and captureViewHtml
// returns an empty string instead of touching a deleted object.
QPointer<XWebView> g_view;
}

// A task that goes away leaves the capture service, as every task does.
RecordingTask::~RecordingTask() { XUrlCapture::instance()->removeTask(this); }

bool CaptureHarness::startOnline(TestHttpServer& proxy)
{
    TestEnv::resetFramework();
    switchEdition(QStringLiteral("clipfetch_online"));
    // The edition is checked first, so a wrong one leaves the proxy unstarted. The port is read
    // only once start() has succeeded.
    if (!EditionFlags::allSites() || !proxy.start())
        return false;
    useProxy(proxy.port());
    return true;
}

void CaptureHarness::useProxy(quint16 port)
{
    TestEnv::useLocalProxy(port);
}

XWebView* CaptureHarness::installCaptureView()
{
    auto* view = new XWebView(nullptr);
    view->setObjectName(QStringLiteral("webView"));
    view->setMinimumHeight(0);
    view->setMaximumHeight(0);
    view->setMaximumWidth(1);
    XUrlCapture::instance()->setWebView(view);
    g_view = view;
    return view;
}

QString CaptureHarness::captureViewHtml()
{
    return g_view ? g_view->page()->mainFrame()->toHtml() : QString();
}

QString CaptureHarness::fixturePath(const QString& relativePath)
{
    return TestEnv::sourceDir() + QStringLiteral("/tests/capture/fixtures/") + relativePath;
}

void CaptureHarness::routePlayer(TestHttpServer& proxy)
{
    const QString script = fixturePath(QStringLiteral("sites/player.js"));
    proxy.routeFile(QStringLiteral("/player.js"), script, "application/javascript");
    proxy.routeFile(QStringLiteral("/yt/js/player.js"), script, "application/javascript");
}

void CaptureHarness::routeSite(TestHttpServer& proxy, const QString& pageUrl, const QString& fixture, const QString& streamUrl)
{
    proxy.routeFile(pageUrl, fixturePath(QStringLiteral("sites/") + fixture), "text/html; charset=utf-8");
    proxy.route(streamUrl, stream());
}

TestHttpServer::Response CaptureHarness::page(const QByteArray& html) { return TestHttpServer::Response::ok(html); }

TestHttpServer::Response CaptureHarness::stream()
{
    // An FLV header and the size of the tag before the first: 13 bytes.
    return TestHttpServer::Response::ok(QByteArray("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13), "video/x-flv");
}

QByteArray CaptureHarness::playerPage(const QString& title, const QString& stream)
{
    // Both values go in with one call, in a single pass, so a "%2" inside the title stays text and
    // is not replaced by the stream. The title fills both places marked %1.
    const QString page = QStringLiteral(
        "<!DOCTYPE html><html><head><title>%1</title><script src=\"/player.js\"></script></head>"
        "<body><p>%1</p><script>startPlayer([], \"%2\");</script></body></html>")
                             .arg(title, stream);
    return page.toUtf8();
}
