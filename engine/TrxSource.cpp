#include "TrxSource.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

TrxSource::Scan scanOf(AVFieldOrder order)
{
    switch (order) {
    case AV_FIELD_PROGRESSIVE:
        return TrxSource::Scan::Progressive;
    // The order that counts is the one the fields are shown in.
    case AV_FIELD_TT:
    case AV_FIELD_BT: // bottom coded first, top shown first
        return TrxSource::Scan::TopFieldFirst;
    case AV_FIELD_BB:
    case AV_FIELD_TB:
        return TrxSource::Scan::BottomFieldFirst;
    default:
        return TrxSource::Scan::Unknown;
    }
}

} // namespace

TrxSource probeSource(const std::string& path, const std::string& format)
{
    TrxSource source;
    // ffmpeg itself says what is wrong with a file; the probe stays quiet.
    av_log_set_level(AV_LOG_QUIET);
    const AVInputFormat* forced = format.empty() ? nullptr : av_find_input_format(format.c_str());
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, ("file:" + path).c_str(), forced, nullptr) < 0)
        return source;
    if (avformat_find_stream_info(ctx, nullptr) >= 0) {
        source.opened = true;
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                source.hasAudio = true;
        const int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video >= 0) {
            source.videoStream = video;
            source.scan = scanOf(ctx->streams[video]->codecpar->field_order);
        }
    }
    avformat_close_input(&ctx);
    return source;
}
