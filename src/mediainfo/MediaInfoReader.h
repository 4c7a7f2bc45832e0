#pragma once

#include <map>
#include <string>

// The media-information record: key text to value text, ordered by key.
// Keys: duration (microseconds), bitrate, vname, aspect_ratio, vwidth,
// vheight, vframerate, vbitrate, vfieldorder (when known: progressive, tt,
// bb, tb or bt), hasaudio, abitrate. Numbers are written in the C locale.
using MediaInfoMap = std::map<std::wstring, std::wstring>;

// Reads a media file's duration, bit rate and streams with libavformat and
// libavcodec into a MediaInfoMap.
class MediaInfoReader
{
public:
    enum Result {
        FILEFORMATTYPE_NONE = 0,    // neither video nor audio
        FILEFORMATTYPE_AUDIO = 2,   // audio, no video
        FILEFORMATTYPE_VIDEO = 3,   // has a video stream
        FILEFORMATTYPE_INVALID = 4, // cannot be opened, or a stream without a known codec
    };

    MediaInfoReader();
    ~MediaInfoReader();

    // Fills the record for the file (emptied first); returns a Result.
    int Read(const std::wstring& path);
    const MediaInfoMap& GetInfo() const { return m_info; }
    // The last Read needed the QuickTime reader forced by name.
    bool UsedQuickTimeReader() const { return m_quickTime; }

private:
    MediaInfoMap m_info;
    bool m_quickTime = false;
};
