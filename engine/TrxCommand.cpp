/*
 * Translates a job's option list, written in an older ffmpeg dialect, into the argument vector for
 * a current ffmpeg. parseTrxCommand() makes one pass over the options, checking and renaming them,
 * and holds back those whose effect depends on others, such as crop, size, rate and pixel format,
 * until the loop has ended. The result is a TrxCommand with input arguments, output arguments and
 * a list of video filters. ffmpegArguments() then joins these with what adaptationFor() decides
 * from the source, so it needs a command that was parsed successfully. Options before -i apply to
 * the input and later ones to the output, as in ffmpeg itself.
 */
#include "TrxCommand.h"

#include "TrxSource.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

std::string lower(std::string s)
{
    // The cast matters: tolower() is undefined for a negative char, which bytes above 127 can be.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The engine never calls setlocale, so strtod reads in the C locale. It
// also reads "nan" and "inf", which no option takes.
bool parseNumber(const std::string& s, double& value)
{
    // An empty string has to be refused here: strtod would stop at once on the terminator, and the
    // test below would accept it as 0.
    if (s.empty())
        return false;
    // strtod sets errno on a range error but does not clear it, so an old value would fail a good
    // number.
    errno = 0;
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // The end test refuses trailing text: "12abc" stops at the "a".
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// Accepts whole numbers from 0 to 100000. They are read as double, so "30.0" passes as 30 while
// "12.5" fails. On failure value keeps what it had.
bool parseCount(const std::string& s, int& value)
{
    double v = 0;
    // In range before the conversion to int, which is undefined outside it.
    if (!parseNumber(s, v) || !(v >= 0 && v <= 100000) || v != std::floor(v))
        return false;
    value = int(v);
    return true;
}

// "768k", "1.5M" or a plain number of bits a second.
bool parseBitrate(const std::string& s, double& value)
{
    // The suffix is cut off and not multiplied in: "768k" gives 768. That is enough for the
    // callers, which use the number as a check and pass on the original text. A lone "k" leaves an
    // empty string and fails.
    const bool suffix = !s.empty() && std::string("kKmMgG").find(s.back()) != std::string::npos;
    return parseNumber(suffix ? s.substr(0, s.size() - 1) : s, value) && value > 0;
}

// "640x480" gives 640 and 480; a zero on either side is refused. w may already be written when h
// fails, so the results count only on true.
bool parseSize(const std::string& s, int& w, int& h)
{
    const size_t x = s.find('x');
    return x != std::string::npos && parseCount(s.substr(0, x), w) && parseCount(s.substr(x + 1), h) && w > 0 &&
           h > 0;
}

// "1.0/2.0000" (image sequences) or a plain number.
bool parseRate(const std::string& s, double& value)
{
    const size_t slash = s.find('/');
    if (slash == std::string::npos)
        return parseNumber(s, value) && value > 0;
    // "1.0/2.0000" gives 0.5, one picture every two seconds. The denominator is checked before the
    // division.
    double num = 0, den = 0;
    if (!parseNumber(s.substr(0, slash), num) || !parseNumber(s.substr(slash + 1), den) || den <= 0 || num <= 0)
        return false;
    value = num / den;
    return true;
}

// Maps codec names to ffmpeg encoder names without regard to case, so "H264" gives libx264. A name
// that is not listed comes back as written, for ffmpeg to judge.
std::string videoCodec(const std::string& name)
{
    static const std::map<std::string, std::string> names = {
        {"h264", "libx264"}, {"x264", "libx264"}, {"libx264", "libx264"}, {"xvid", "libxvid"},
        {"divx", "mpeg4"},   {"dx50", "mpeg4"},   {"msmpeg4v3", "msmpeg4"}, {"mpeg2", "mpeg2video"},
        {"mpeg1", "mpeg1video"}};
    const auto it = names.find(lower(name));
    return it == names.end() ? name : it->second;
}

std::string audioCodec(const std::string& name)
{
    static const std::map<std::string, std::string> names = {
        {"aac", "aac"},          {"libfaac", "aac"},     {"faac", "aac"},      {"mp3", "libmp3lame"},
        {"libmp3lame", "libmp3lame"}, {"vorbis", "libvorbis"}, {"wmalsl", "wmav2"}, {"wma", "wmav2"},
        {"pcm", "pcm_s16le"}};
    const auto it = names.find(lower(name));
    return it == names.end() ? name : it->second;
}

// Maps container names to ffmpeg muxer names. Unlisted names keep their own case, which is why the
// image2 test further down lowers the name again.
std::string outputFormat(const std::string& name)
{
    const std::string l = lower(name);
    if (l == "qt")
        return "mov";
    if (l == "wmv" || l == "xwmv" || l == "wma")
        return "asf";
    if (l == "pspext")
        return "psp";
    if (l == "ts")
        return "mpegts";
    if (l == "mpeg2" || l == "mpg")
        return "mpeg";
    return name;
}

// The format must take exactly one double. snprintf cuts the text at 63 characters, so a huge
// number cannot overrun the buffer.
std::string fmt(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// With the prefix, a path holding a colon is not read as a protocol, and one starting with a dash
// is not read as an option.
std::string fileUrl(const std::string& path)
{
    return "file:" + path;
}

} // namespace

// Stops at the first problem, returning false with error set; cmd is then only partly filled. On
// success error is left untouched.
bool parseTrxCommand(const std::vector<std::string>& args, TrxCommand& cmd, std::string& error)
{
    cmd = TrxCommand();
    bool seenInput = false;
    bool audioOff = false, videoOff = false;
    std::string target, vcodec, pixFmt, format;
    double rate = 0;
    int cropL = 0, cropR = 0, cropT = 0, cropB = 0, padL = 0, padR = 0, padT = 0, padB = 0;
    // A volume of -1 means that none was given, since 0 is a valid request for silence.
    int width = 0, height = 0, volume = -1;
    std::vector<std::string> out;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves the loop's own index on, so that the value is not read again as an option in the
        // next turn.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = "missing value for " + a;
                return false;
            }
            v = args[++i];
            return true;
        };
        // Returns false in every case, so that a caller can set the error and leave in one
        // statement.
        auto bad = [&](const std::string& v) {
            error = "bad value '" + v + "' for " + a;
            return false;
        };
        std::string v;
        // This also catches the empty string, so a[0] below is a real character.
        if (a.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (a[0] != '-') {
            // A bare argument is the output path, and it may stand anywhere in the list; a second
            // one is an error.
            if (!cmd.outputPath.empty()) {
                error = "unexpected argument " + a;
                return false;
            }
            cmd.outputPath = a;
            continue;
        }
        if (a == "-@" || a == "-web_flash")
            continue;
        if (a == "-trial") {
            cmd.trial = true;
            continue;
        }
        if (a == "-y") {
            cmd.overwrite = true;
        } else if (a == "-an") {
            audioOff = true;
        } else if (a == "-vn") {
            videoOff = true;
        } else if (a == "-i") {
            if (!value(v))
                return false;
            if (seenInput) {
                error = "only one input is supported";
                return false;
            }
            // From here on -ss, -t and -f are taken as output options.
            seenInput = true;
            // No DirectShow here: such a source is opened plainly.
            if (v.size() >= 3 && std::toupper(static_cast<unsigned char>(v[0])) == 'D' &&
                std::toupper(static_cast<unsigned char>(v[1])) == 'S' && v[2] == ':') {
                // Skips "DS:" and at most two backslashes after it; a third would stay as part of
                // the path.
                size_t p = 3;
                while (p < v.size() && p < 5 && v[p] == '\\')
                    ++p;
                v = v.substr(p);
            }
            // Reached by an empty value and also by a bare "DS:" prefix.
            if (v.empty())
                return bad(v);
            cmd.inputPath = v;
        } else if (a == "-ss" || a == "-t") {
            double seconds = 0;
            if (!value(v))
                return false;
            if (!parseNumber(v, seconds) || seconds < 0)
                return bad(v);
            // Before the input these seek in or limit what is read; after it they act on what is
            // written. Both are rewritten with three decimals, so "12.5" becomes "12.500". Only an
            // input seek is kept in startSeconds.
            if (!seenInput) {
                cmd.inputArgs.insert(cmd.inputArgs.end(), {a, fmt("%.3f", seconds)});
                if (a == "-ss")
                    cmd.startSeconds = seconds;
            } else {
                out.insert(out.end(), {a, fmt("%.3f", seconds)});
            }
        } else if (a == "-f") {
            if (!value(v))
                return false;
            if (!seenInput) {
                cmd.inputFormat = lower(v) == "qt" ? std::string("mov") : v;
                cmd.inputArgs.insert(cmd.inputArgs.end(), {"-f", cmd.inputFormat});
            } else {
                // Held back and not added to out yet, because the image2 test after the loop needs
                // the output path as well.
                format = outputFormat(v);
            }
        } else if (a == "-zoom") {
            // Checked only: the geometry options already carry the zoom.
            double zoom = 0;
            if (!value(v))
                return false;
            if (!parseNumber(v, zoom) || zoom < -1 || zoom > 3)
                return bad(v);
        } else if (a == "-target") {
            if (!value(v))
                return false;
            // The pal or ntsc prefix is added after the loop, since -r may come later than
            // -target.
            target = lower(v);
            if (target != "dv" && target != "vcd" && target != "svcd" && target != "dvd")
                return bad(v);
        } else if (a == "-r") {
            if (!value(v))
                return false;
            if (!parseRate(v, rate))
                return bad(v);
            // The job writes two decimals; the NTSC rates are exact
            // fractions, which MPEG-2 insists on.
            if (v == "29.97")
                v = "30000/1001";
            else if (v == "23.98" || v == "23.976")
                v = "24000/1001";
            else if (v == "59.94")
                v = "60000/1001";
            // Only the text was swapped for a fraction; rate still holds the number parsed before,
            // for the choice between PAL and NTSC below.
            out.insert(out.end(), {"-r", v});
        } else if (a == "-cropleft" || a == "-cropright" || a == "-croptop" || a == "-cropbottom" ||
                   a == "-padleft" || a == "-padright" || a == "-padtop" || a == "-padbottom") {
            int n = 0;
            if (!value(v))
                return false;
            if (!parseCount(v, n))
                return bad(v);
            // Picks the variable for the side named by the option. The sides are only collected
            // here, because one crop or pad filter needs all four.
            int* slot = a == "-cropleft" ? &cropL : a == "-cropright" ? &cropR : a == "-croptop" ? &cropT
                      : a == "-cropbottom" ? &cropB : a == "-padleft" ? &padL : a == "-padright" ? &padR
                      : a == "-padtop" ? &padT : &padB;
            *slot = n;
        } else if (a == "-s") {
            if (!value(v))
                return false;
            if (!parseSize(v, width, height))
                return bad(v);
        } else if (a == "-aspect") {
            double n = 0;
            if (!value(v))
                return false;
            // Takes a ratio such as "16:9" or a plain number such as "1.778". The numbers serve as
            // a check; the text is passed on as written.
            const size_t colon = v.find(':');
            if (colon != std::string::npos) {
                double d = 0;
                if (!parseNumber(v.substr(0, colon), n) || !parseNumber(v.substr(colon + 1), d) || n <= 0 || d <= 0)
                    return bad(v);
            } else if (!parseNumber(v, n) || n <= 0) {
                return bad(v);
            }
            out.insert(out.end(), {"-aspect", v});
        } else if (a == "-vol") {
            if (!value(v))
                return false;
            if (!parseCount(v, volume))
                return bad(v);
        } else if (a == "-flags") {
            // "2" asks for a fixed quality scale; -aq carries the quality.
            if (!value(v))
                return false;
        } else if (a == "-aq") {
            // Without a quality row the job writes -aq with nothing after it.
            double q = 0;
            // The next argument is consumed only if it is a number. In "-aq -ac 2" it is not, so
            // -aq is dropped and -ac is read as usual in the next turn.
            if (i + 1 < args.size() && parseNumber(args[i + 1], q)) {
                v = args[++i];
                out.insert(out.end(), {"-q:a", v});
            }
        } else if (a == "-vcodec") {
            if (!value(v))
                return false;
            // Kept as well as passed on, because the default pixel format below depends on the
            // codec.
            vcodec = videoCodec(v);
            out.insert(out.end(), {"-c:v", vcodec});
        } else if (a == "-acodec") {
            if (!value(v))
                return false;
            out.insert(out.end(), {"-c:a", audioCodec(v)});
        } else if (a == "-b" || a == "-ab" || a == "-vtag" || a == "-qscale" || a == "-vprofile" ||
                   a == "-vframes") {
            // The keys must match the options tested in the branch above, or at() would throw.
            static const std::map<std::string, std::string> names = {
                {"-b", "-b:v"},       {"-ab", "-b:a"},           {"-vtag", "-tag:v"},
                {"-qscale", "-q:v"},  {"-vprofile", "-profile:v"}, {"-vframes", "-frames:v"}};
            if (!value(v))
                return false;
            double n = 0;
            int count = 0;
            bool ok = true; // a tag or a profile is a name
            if (a == "-vframes")
                ok = parseCount(v, count);
            else if (a == "-qscale")
                ok = parseNumber(v, n) && n >= 0 && n <= 255;
            else if (a == "-b" || a == "-ab")
                ok = parseBitrate(v, n);
            if (!ok)
                return bad(v);
            // The original text is passed on, so that "768k" keeps the suffix ffmpeg scales by.
            out.insert(out.end(), {names.at(a), v});
        } else if (a == "-ar" || a == "-ac" || a == "-g" || a == "-bf" || a == "-threads") {
            int n = 0;
            if (!value(v))
                return false;
            if (!parseCount(v, n))
                return bad(v);
            // Rate and channels are remembered for ffmpegArguments(), which gives a silent track
            // the same layout.
            if (a == "-ar")
                cmd.sampleRate = n;
            else if (a == "-ac")
                cmd.channels = n;
            out.insert(out.end(), {a, std::to_string(n)});
        } else if (a == "-maxrate" || a == "-minrate" || a == "-bufsize" || a == "-bt" || a == "-level") {
            double n = 0;
            if (!value(v))
                return false;
            // A level is a plain number above 0 and up to 100; the other options here are bitrates
            // or sizes that may carry a suffix.
            if (a == "-level" ? !parseNumber(v, n) || n <= 0 || n > 100 : !parseBitrate(v, n))
                return bad(v);
            out.insert(out.end(), {a, v});
        } else if (a == "-pix_fmt") {
            if (!value(v))
                return false;
            pixFmt = v;
        } else if (a == "-dpg_type") {
            // Nintendo DS movies need a muxer that is not here; the
            // picture and sound are written as the container asks.
            if (!value(v))
                return false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (!seenInput) {
        error = "no input given (-i)";
        return false;
    }
    if (cmd.outputPath.empty()) {
        error = "no output file given";
        return false;
    }
    // These arguments go ahead of those gathered in the loop, so that an explicit option comes
    // after the presets of -target and can override them.
    std::vector<std::string> head;
    if (!target.empty()) {
        // The window takes in 29.97 and 30. Without -r the rate is 0, which selects PAL.
        const bool ntsc = rate > 29.0 && rate < 30.5;
        head = {"-target", (ntsc ? "ntsc-" : "pal-") + target};
    }
    if (!videoOff) {
        auto add = [&](const std::string& f) { cmd.videoFilters.push_back(f); };
        // Filters run in the order added: crop, scale, pad. With 8 cut left and right and 60 at
        // top and bottom this gives "crop=iw-16:ih-120:8:60", so 640x480 becomes 624x360 before
        // scaling.
        if (cropL || cropR || cropT || cropB)
            add("crop=iw-" + std::to_string(cropL + cropR) + ":ih-" + std::to_string(cropT + cropB) + ":" +
                std::to_string(cropL) + ":" + std::to_string(cropT));
        // parseSize() accepts only two positive numbers, so testing the width covers the height.
        if (width > 0)
            add("scale=" + std::to_string(width) + ":" + std::to_string(height));
        // The bars are added to the scaled picture: 60 above and below turn 640x360 into 640x480,
        // with the picture placed at 0:60.
        if (padL || padR || padT || padB)
            add("pad=iw+" + std::to_string(padL + padR) + ":ih+" + std::to_string(padT + padB) + ":" +
                std::to_string(padL) + ":" + std::to_string(padT) + ":black");
        // A format named in the job wins. Otherwise a named encoder gets yuv420p, which players
        // commonly support; copy does not encode at all, and mjpeg is left to choose its own.
        if (!pixFmt.empty())
            head.insert(head.end(), {"-pix_fmt", pixFmt});
        else if (!vcodec.empty() && vcodec != "copy" && vcodec != "mjpeg")
            head.insert(head.end(), {"-pix_fmt", "yuv420p"});
    } else {
        head.push_back("-vn");
    }
    // 256 is unchanged loudness and needs no filter; 128 gives "volume=0.5000", and 0 mutes.
    if (!audioOff && volume >= 0 && volume != 256)
        head.insert(head.end(), {"-af", fmt("volume=%.4f", volume / 256.0)});
    cmd.audioOff = audioOff;
    cmd.videoOff = videoOff;
    cmd.format = format;
    if (!format.empty()) {
        // image2 normally writes a numbered series. When the name has no number pattern, -update 1
        // makes it write to that one file.
        out.insert(out.end(), {"-f", format});
        if (lower(format) == "image2" && cmd.outputPath.find("%0") == std::string::npos &&
            cmd.outputPath.find("%d") == std::string::npos)
            out.insert(out.end(), {"-update", "1"});
    }
    // A later -vn must win over stream options given before it (-an is
    // placed with the source in view).
    cmd.outputArgs = head;
    cmd.outputArgs.insert(cmd.outputArgs.end(), out.begin(), out.end());
    if (videoOff)
        cmd.outputArgs.push_back("-vn");
    // Placed last because ffmpeg takes the last -t, so a trial stays at 0.3 seconds even if the
    // job set its own length.
    if (cmd.trial)
        cmd.outputArgs.insert(cmd.outputArgs.end(), {"-t", "0.3"});
    return true;
}

// Settles what depends on the source and not on the options alone, so it is asked again for each
// source.
TrxAdaptation adaptationFor(const TrxCommand& cmd, const TrxSource& source)
{
    TrxAdaptation a;
    a.deinterlace = !cmd.videoOff && source.interlaced();
    // The PSP's muxer takes one picture and one sound track, nothing less.
    a.silentSound = cmd.format == "psp" && !cmd.videoOff && source.hasVideo() && (cmd.audioOff || !source.hasAudio);
    return a;
}

std::vector<std::string> ffmpegArguments(const std::string& ffmpeg, const TrxCommand& cmd, const TrxSource& source)
{
    const TrxAdaptation adapt = adaptationFor(cmd, source);
    // Progress goes to standard output four times a second, apart from the errors on standard
    // error. One of -y and -n is given in either case, so ffmpeg does not stop to ask about an
    // existing file.
    std::vector<std::string> argv = {ffmpeg,     "-hide_banner", "-nostats", "-loglevel",     "error",
                                     "-progress", "pipe:1",       "-stats_period", "0.25",
                                     cmd.overwrite ? "-y" : "-n"};
    argv.insert(argv.end(), cmd.inputArgs.begin(), cmd.inputArgs.end());
    argv.push_back("-i");
    argv.push_back(fileUrl(cmd.inputPath));
    // The silence becomes the second input, index 1, which the -map options below rely on. It
    // follows the job's channels and rate, or 2 and 48000 if none were set; six channels give the
    // layout "6c".
    if (adapt.silentSound) {
        const int channels = cmd.channels > 0 ? cmd.channels : 2;
        const std::string layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + "c";
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 "anullsrc=channel_layout=" + layout +
                                     ":sample_rate=" + std::to_string(cmd.sampleRate > 0 ? cmd.sampleRate : 48000)});
    }
    std::vector<std::string> filters;
    // An interlaced picture is made whole before it is cut or scaled, or its
    // comb lines are scaled with it; frames marked progressive pass as they are.
    if (adapt.deinterlace)
        filters.push_back("yadif=mode=send_frame:parity=auto:deint=interlaced");
    filters.insert(filters.end(), cmd.videoFilters.begin(), cmd.videoFilters.end());
    if (!filters.empty()) {
        std::string chain;
        // Joined with commas into one -vf, because a repeated -vf would replace the one before it.
        for (const std::string& f : filters)
            chain += (chain.empty() ? "" : ",") + f;
        argv.insert(argv.end(), {"-vf", chain});
    }
    argv.insert(argv.end(), cmd.outputArgs.begin(), cmd.outputArgs.end());
    // Once -map is used ffmpeg picks no streams by itself, so both picture and silence are named.
    // This case must come before -an, which would drop the silence too when the job turned sound
    // off.
    if (adapt.silentSound)
        // The silence ends with the picture.
        argv.insert(argv.end(), {"-map", "0:" + std::to_string(source.videoStream), "-map", "1:a", "-shortest"});
    else if (cmd.audioOff)
        argv.push_back("-an");
    // The output goes last, since ffmpeg applies options to the file that follows them.
    argv.push_back(fileUrl(cmd.outputPath));
    return argv;
}
