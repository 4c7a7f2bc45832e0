#pragma once

// What the engine learns of its input before ffmpeg starts: the streams it
// has and how its picture is scanned. Some outputs need what the input
// lacks (a sound track) or must undo what it has (interlacing).

#include <string>

struct TrxSource
{
    enum class Scan { Unknown, Progressive, TopFieldFirst, BottomFieldFirst };

    bool opened = false;
    bool hasAudio = false;
    int videoStream = -1; // the input's index of the picture ffmpeg converts
    Scan scan = Scan::Unknown;

    bool hasVideo() const { return videoStream >= 0; }
    bool interlaced() const { return scan == Scan::TopFieldFirst || scan == Scan::BottomFieldFirst; }
};

// Opens the input with libavformat, as ffmpeg will; format is a forced
// input format ("" for none). A file that does not open gives a source
// that is not opened, and ffmpeg's own run reports why.
TrxSource probeSource(const std::string& path, const std::string& format);
