#pragma once

#include <QWebPage>

class QWebView;
class QWheelEvent;

// Behaviour every web view of the program shares: the capture and feed
// view and the mini browser's view.

// Whether a link click should open in the same view (Ctrl or the middle
// button alone) instead of being left to WebKit.
bool opensLinkInSameView(QWebPage::NavigationType type, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButtons buttons);
// WebKit's agent string, cut where the program's own name would start.
QString agentWithoutProgramName(const QString& agent);
// Whether an error page request is WebKit's "interrupted by policy
// change", which follows content handed to the page as unsupported.
bool isPolicyChangeInterruption(QWebPage::Extension extension, const QWebPage::ExtensionOption* option);
// Ctrl+wheel changes the text size by 0.1 per wheel step; true when handled.
bool zoomTextOnCtrlWheel(QWebView* view, QWheelEvent* event);
