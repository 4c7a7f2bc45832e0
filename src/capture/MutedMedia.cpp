#include "MutedMedia.h"

#include <QWebFrame>
#include <QWebPage>

namespace {
// Run in each new window before the page's scripts: muting goes through the
// element's own setter, which the page can no longer reach, so neither
// "muted = false" nor a play() of an element outside the document is heard.
const char MuteMediaScript[] = R"js(
(function () {
    var media = window.HTMLMediaElement && HTMLMediaElement.prototype;
    var muted = media && Object.getOwnPropertyDescriptor(media, 'muted');
    if (!muted || !muted.set)
        return;
    var play = media.play;
    function hush(element) { muted.set.call(element, true); }
    Object.defineProperty(media, 'muted', {
        get: function () { return muted.get.call(this); },
        set: function () { hush(this); }
    });
    media.play = function () { hush(this); return play.apply(this, arguments); };
    ['loadstart', 'play', 'playing', 'volumechange'].forEach(function (type) {
        window.addEventListener(type, function (event) {
            if (event.target instanceof HTMLMediaElement)
                hush(event.target);
        }, true);
    });
})();
)js";

void muteFrame(QWebFrame* frame)
{
    QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, frame,
                     [frame] { frame->evaluateJavaScript(QString::fromLatin1(MuteMediaScript)); });
}
}

void keepMediaMuted(QWebPage* page)
{
    if (!page)
        return;
    muteFrame(page->mainFrame());
    QObject::connect(page, &QWebPage::frameCreated, page, &muteFrame);
}
