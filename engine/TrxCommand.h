#pragma once

// The engine's command line and its translation into an ffmpeg argument
// list. The engine speaks the option dialect that the conversion job
// writes (picture crops and pads as separate options, -vol, -target ...);
// ffmpeg 5.1 wants filters and stream specifiers instead.

#include <string>
#include <vector>

struct TrxSource;

struct TrxCommand
{
    std::string inputPath;   // as given, after the DirectShow prefix is removed
    std::string inputFormat; // a reader forced by name, as ffmpeg names it
    std::string outputPath;
    double startSeconds = 0; // input seek, added to the progress figures
    bool overwrite = false;
    // A trial run of the conversion job (-trial): it only has to show that
    // the input opens and converts with these options, so a few frames of
    // output are enough.
    bool trial = false;
    bool audioOff = false;
    bool videoOff = false;
    std::string format; // the output container as ffmpeg names it; "" by extension
    int sampleRate = 0; // 0: the source's
    int channels = 0;
    // Picture filters in order (crop, scale, pad); what the source itself
    // needs comes before them.
    std::vector<std::string> videoFilters;
    // Arguments for ffmpeg between its fixed head and the output path.
    std::vector<std::string> inputArgs;
    std::vector<std::string> outputArgs;
};

// Parses argv (without the program name). On failure returns false and
// sets error to a one-line reason (unknown option, missing value, no input
// or no output).
bool parseTrxCommand(const std::vector<std::string>& args, TrxCommand& cmd, std::string& error);

// What the command's output needs beyond its options, from its source.
struct TrxAdaptation
{
    bool deinterlace = false;  // the picture is interlaced
    bool silentSound = false;  // the container needs a sound track the output would lack
};
TrxAdaptation adaptationFor(const TrxCommand& cmd, const TrxSource& source);

// The whole ffmpeg argument list (argv[0] = ffmpeg) for the command, with
// machine-readable progress on standard output.
std::vector<std::string> ffmpegArguments(const std::string& ffmpeg, const TrxCommand& cmd, const TrxSource& source);
