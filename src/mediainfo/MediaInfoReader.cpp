/*
 * Opens a media file through libavformat and turns its container and stream data into a text
 * record plus a Result code. Read tries up to two ways of opening the file, keeps one context,
 * closes the others and then walks the streams of the one it kept. codecName serves twice:
 * isPlayable uses it to judge an opening, and the stream walk uses it both to fill the record and
 * to reject a file with an unnamed codec.
 */
#include "MediaInfoReader.h"

#include <QFile>
#include <cmath>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace {

std::wstring text(const QString& s)
{
    return s.toStdWString();
}

// QString::number always writes the C locale.
std::wstring number(qint64 v)
{
    return text(QString::number(v));
}

// Rounds to the given number of decimals and pads with zeros: 0.5 with 4 decimals gives "0.5000".
std::wstring fixed(double v, int decimals)
{
    return text(QString::number(v, 'f', decimals));
}

// Other streams, such as subtitles or data, are passed over, so an unknown codec in one of them
// does not make the file invalid.
bool isStreamOfInterest(const AVStream* st)
{
    const AVMediaType type = st->codecpar->codec_type;
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

// The codec name the record shows; "" when the stream's codec is unknown.
std::wstring codecName(const AVStream* st)
{
    const AVCodecParameters* par = st->codecpar;
    std::wstring name;
    // The decoder's name comes first and may differ from the codec's own. A codec this FFmpeg
    // build cannot decode still gets a name from its descriptor, so it does not count as unknown.
    if (const AVCodec* decoder = avcodec_find_decoder(par->codec_id)) {
        name = text(QString::fromUtf8(decoder->name));
    } else if (par->codec_id == AV_CODEC_ID_MPEG2TS) {
        name = L"mpeg2ts";
    } else if (par->codec_id != AV_CODEC_ID_NONE) {
        if (const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id))
            name = text(QString::fromUtf8(desc->name));
    }
    if (name.empty())
        return name;
    // Raw video has its pixel format added, which gives for example "rawvideo, yuv420p".
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id == AV_CODEC_ID_RAWVIDEO) {
        if (const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)))
            name += L", " + text(QString::fromUtf8(pix));
    }
    return name;
}

// Needs a known duration, at least one video or audio stream, and a name for the codec of each
// such stream. A false answer does not reject the file; it makes Read consider the other openings,
// and a file without a duration can still be accepted there.
bool isPlayable(const AVFormatContext* ctx)
{
    if (ctx->duration == AV_NOPTS_VALUE)
        return false;
    int streams = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (!isStreamOfInterest(st))
            continue;
        if (codecName(st).empty())
            return false;
        ++streams;
    }
    return streams > 0;
}

// The caller owns the returned context and must close it. A failed avformat_open_input frees the
// context itself, so a close is needed just when probing the streams fails.
AVFormatContext* openFile(const QByteArray& path, const AVInputFormat* forced)
{
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.constData(), forced, nullptr) < 0)
        return nullptr;
    if (avformat_find_stream_info(ctx, nullptr) < 0) {
        avformat_close_input(&ctx);
        return nullptr;
    }
    return ctx;
}

// Gives 0 for codecs not listed, which tells Read to use the stream's own bit rate instead of
// computing one.
int bitsPerPcmSample(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_U16LE:
    case AV_CODEC_ID_PCM_U16BE:
        return 16;
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_MULAW:
    case AV_CODEC_ID_PCM_ALAW:
        return 8;
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_U32LE:
    case AV_CODEC_ID_PCM_U32BE:
        return 32;
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_U24LE:
    case AV_CODEC_ID_PCM_U24BE:
    case AV_CODEC_ID_PCM_S24DAUD:
        return 24;
    default:
        return 0;
    }
}

// A rate of 30000/1001 becomes "29.970030". Both parts are tested because an unset rate is 0/0 or
// 0/1, and a zero denominator must not reach the division.
std::wstring frameRate(const AVStream* st)
{
    if (st->r_frame_rate.num && st->r_frame_rate.den)
        return fixed(double(st->r_frame_rate.num) / st->r_frame_rate.den, 6);
    // FFmpeg 5 keeps no codec time base on the stream; its average frame
    // rate is the same figure (frames per time-base tick, inverted).
    if (st->avg_frame_rate.num && st->avg_frame_rate.den)
        return fixed(double(st->avg_frame_rate.num) / st->avg_frame_rate.den, 6);
    return L"0";
}

// How the picture is scanned, in ffprobe's words: "progressive", or which
// field is coded and shown first ("tt", "bb", "tb", "bt"); "" when unknown.
std::wstring fieldOrder(const AVCodecParameters* par)
{
    switch (par->field_order) {
    case AV_FIELD_PROGRESSIVE:
        return L"progressive";
    case AV_FIELD_TT:
        return L"tt";
    case AV_FIELD_BB:
        return L"bb";
    case AV_FIELD_TB:
        return L"tb";
    case AV_FIELD_BT:
        return L"bt";
    default:
        return std::wstring();
    }
}

// A picture that its display matrix turns by a quarter is shown with width
// and height swapped; players and the engine turn it upright.
bool turnedSideways(const AVStream* st)
{
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return false;
    // The angle is in degrees from -180 to 180, and NaN when the matrix cannot be inverted.
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(angle))
        return false;
    // Rounds to the nearest quarter turn: 90 gives 1, -90 gives -1 and 180 gives 2. The remainder
    // of -1 is -1 in C++, so the test is for non-zero rather than for 1.
    const long quarters = std::lround(angle / 90.0);
    return quarters % 2 != 0;
}

} // namespace

// The log level belongs to the whole process, so creating a reader also quiets FFmpeg for other
// users of it.
MediaInfoReader::MediaInfoReader()
{
    // FFmpeg registers its formats and codecs by itself since version 4;
    // its own chatter about odd files is not ours to print.
    av_log_set_level(AV_LOG_FATAL);
}

MediaInfoReader::~MediaInfoReader() = default;

// The record is empty whenever this returns FILEFORMATTYPE_INVALID: it is cleared here and again
// if a stream turns out to have no codec name.
int MediaInfoReader::Read(const std::wstring& path)
{
    m_info.clear();
    m_quickTime = false;
    const QString qpath = QString::fromStdWString(path);
    const QByteArray narrow = QFile::encodeName(qpath);
    // Lower case lets "Clip.MOV" match "mov". A path without a dot has an empty extension and
    // matches neither group.
    const int dot = qpath.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? qpath.mid(dot + 1).toLower() : QString();

    const bool realMedia = ext == QLatin1String("rmvb") || ext == QLatin1String("rm") || ext == QLatin1String("ram")
        || ext == QLatin1String("ra");
    const bool quickTime = ext == QLatin1String("mov") || ext == QLatin1String("mp4") || ext == QLatin1String("3gp")
        || ext == QLatin1String("3g2") || ext == QLatin1String("qt");

    AVFormatContext* plain = nullptr;
    AVFormatContext* qt = nullptr;
    AVFormatContext* ds = nullptr;
    bool playable = false;
    bool dsIsPlain = false; // the "DS://" opening stands in for the plain one
    if (!realMedia) {
        plain = openFile(narrow, nullptr);
        playable = plain && isPlayable(plain);
        // Forcing the reader by name skips format probing, which may have picked another format or
        // none for a file with a QuickTime extension.
        if (quickTime && !playable) {
            qt = openFile(narrow, av_find_input_format("mov"));
            playable = qt && isPlayable(qt);
        }
    }
    if (!playable) {
        // The DirectShow source of the original platform: here the plain
        // reader. Its outcome is the plain open's when that was tried.
        if (realMedia)
            ds = openFile(narrow, nullptr);
        else if (plain) {
            ds = plain;
            // Ownership moves to ds. Were both pointers left set, the clean-up loop would close
            // the same context twice when qt is the one chosen.
            plain = nullptr;
            dsIsPlain = true;
        }
    }

    AVFormatContext* ctx = nullptr;
    // An unplayable plain opening with streams goes before the forced one. When the plain opening
    // was playable, ds and qt are both null and plain is taken; when just the forced one was, ds
    // is null and qt is taken.
    if (ds && ds->nb_streams > 0)
        ctx = ds;
    else if (qt)
        ctx = qt;
    else
        ctx = dsIsPlain ? ds : plain; // a plain opening without streams still counts
    // Closes each opening that was not chosen; the chosen one stays open until its streams have
    // been read.
    for (AVFormatContext** other : {&plain, &qt, &ds})
        if (*other && *other != ctx)
            avformat_close_input(other);
    if (!ctx)
        return FILEFORMATTYPE_INVALID;
    // Compared after the null check, since a null ctx would equal a null qt.
    m_quickTime = ctx == qt;

    if (ctx->duration != AV_NOPTS_VALUE)
        m_info[L"duration"] = number(ctx->duration); // AV_TIME_BASE is microseconds
    // A bit rate of 0 means unknown and is written as "-1"; an unknown duration, in contrast,
    // leaves its key out.
    m_info[L"bitrate"] = ctx->bit_rate == 0 ? std::wstring(L"-1") : number(ctx->bit_rate);

    bool hasVideo = false;
    bool hasAudio = false;
    bool invalid = false;
    // All streams write to the same keys, so with several video or audio streams the later one's
    // values replace the earlier one's.
    for (unsigned i = 0; i < ctx->nb_streams && !invalid; ++i) {
        AVStream* st = ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (!isStreamOfInterest(st))
            continue;
        const std::wstring name = codecName(st);
        if (name.empty()) {
            invalid = true;
            break;
        }
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            hasVideo = true;
            m_info[L"vname"] = name;
            // Combines what the container and the codec say about the pixel shape; it gives 0/1
            // when neither says anything.
            const AVRational sar = av_guess_sample_aspect_ratio(ctx, st, nullptr);
            const bool sideways = turnedSideways(st);
            const int width = sideways ? par->height : par->width;
            const int height = sideways ? par->width : par->height;
            if (par->height == 0 || sar.den == 0) {
                m_info[L"aspect_ratio"] = L"0.0";
            } else {
                // A 720x576 picture with 16:15 pixels gives 1.25 * 1.0667 = "1.3333". A sideways
                // 1920x1080 picture with square pixels gives 1 / 1.7778 = "0.5625". An unknown
                // pixel shape makes the aspect 0, which must not be inverted.
                const double aspect = double(par->width) / par->height * (double(sar.num) / sar.den);
                m_info[L"aspect_ratio"] = fixed(sideways ? (aspect > 0 ? 1.0 / aspect : 0.0) : aspect, 4);
            }
            if (width != 0) {
                m_info[L"vwidth"] = number(width);
                m_info[L"vheight"] = number(height);
                m_info[L"vframerate"] = frameRate(st);
            }
            m_info[L"vbitrate"] = number(static_cast<int>(par->bit_rate));
            const std::wstring fields = fieldOrder(par);
            // Without the erase, the field order of an earlier video stream would stay beside the
            // values of this one.
            if (fields.empty())
                m_info.erase(L"vfieldorder");
            else
                m_info[L"vfieldorder"] = fields;
        } else {
            hasAudio = true;
            m_info[L"hasaudio"] = L"1";
            const int bits = bitsPerPcmSample(par->codec_id);
            // PCM has a constant rate, so it is computed: 44100 Hz * 2 channels * 16 bits =
            // 1411200 bits per second.
            const qint64 rate = bits ? qint64(par->sample_rate) * par->ch_layout.nb_channels * bits : par->bit_rate;
            m_info[L"abitrate"] = number(static_cast<int>(rate));
        }
    }
    avformat_close_input(&ctx);
    if (invalid) {
        m_info.clear();
        return FILEFORMATTYPE_INVALID;
    }
    if (!hasAudio)
        m_info[L"hasaudio"] = L"0";
    // Video decides the result even when there is sound; hasaudio tells the two cases apart.
    if (hasVideo)
        return FILEFORMATTYPE_VIDEO;
    return hasAudio ? FILEFORMATTYPE_AUDIO : FILEFORMATTYPE_NONE;
}
