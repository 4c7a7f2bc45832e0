#pragma once

// The engine's output file. The engine makes it itself before ffmpeg writes
// into it, so that a failed run removes what it began, and never a file
// that was there before the run.

#include <string>
#include <sys/types.h>

// "%d" or "%0<n>d": the numbered files of an image sequence.
bool isSequencePattern(const std::string& path);

class TrxOutput
{
public:
    // Makes the file when nothing has its name; an image sequence, an
    // existing file or a folder that cannot be written is left to ffmpeg.
    explicit TrxOutput(const std::string& path);

    // The engine made the file, so ffmpeg must be allowed to write over it.
    bool madeHere() const { return m_madeHere; }
    // A regular file that is not empty (for a sequence, ffmpeg's result
    // decides).
    bool complete() const;
    // Removes the file when it is still the one the engine made.
    void discard();

private:
    std::string m_path;
    bool m_madeHere = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
