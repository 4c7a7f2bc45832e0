#pragma once

#include <QByteArray>

// Tells from a body's first bytes whether it is the video or a page sent
// in its place (access denied, a login, a cache's error): servers label
// such pages as video, and video as anything, so the label is not asked.
class StreamBodySniffer
{
public:
    enum class Kind {
        Media,     // a container that the profiles read
        Page,      // text: HTML, XML, JSON or plain words
        OtherData, // neither: taken as the video
    };

    // As much of the start as the sniffer looks at.
    static constexpr int HeadBytes = 256;

    static Kind sniff(const QByteArray& head);
    static bool isPage(const QByteArray& head) { return sniff(head) == Kind::Page; }

private:
    static bool isContainer(const QByteArray& head);
    static bool isText(const QByteArray& head);
};
