#include "StreamBodySniffer.h"

namespace {

uchar at(const QByteArray& data, int i)
{
    return i < data.size() ? uchar(data.at(i)) : 0;
}

bool startsWith(const QByteArray& data, const char* magic, int size)
{
    return data.size() >= size && memcmp(data.constData(), magic, size_t(size)) == 0;
}

// An MPEG audio frame header, checked beyond its sync bits: a UTF-16 byte
// order mark has the sync bits too.
bool isMpegAudioFrame(const QByteArray& d)
{
    if (d.size() < 3 || at(d, 0) != 0xff || (at(d, 1) & 0xe0) != 0xe0)
        return false;
    const int version = (at(d, 1) >> 3) & 3;
    const int layer = (at(d, 1) >> 1) & 3;
    const int bitrate = at(d, 2) >> 4;
    const int rate = (at(d, 2) >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

bool isAdtsFrame(const QByteArray& d)
{
    // Sync, layer 0, and a sampling index below the reserved ones.
    return d.size() >= 3 && at(d, 0) == 0xff && (at(d, 1) & 0xf6) == 0xf0 && ((at(d, 2) >> 2) & 0xf) < 13;
}

bool isIsoBox(const QByteArray& d)
{
    if (d.size() < 8)
        return false;
    const QByteArray type = d.mid(4, 4);
    return type == "ftyp" || type == "moov" || type == "mdat";
}

// A transport stream's packets start with 0x47 every 188 bytes; one sync
// byte alone is a 'G'.
bool isTransportStream(const QByteArray& d)
{
    return d.size() > 188 && at(d, 0) == 0x47 && at(d, 188) == 0x47;
}

// Bytes that continue the UTF-8 sequence that starts at i; -1 when it is
// broken. A sequence cut by the end of the head counts as whole.
int utf8Continuation(const QByteArray& d, int i)
{
    const uchar lead = at(d, i);
    const int more = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
        : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;
    for (int k = 1; k <= more && i + k < d.size(); ++k) {
        if ((at(d, i + k) & 0xc0) != 0x80)
            return -1;
    }
    return more;
}

} // namespace

StreamBodySniffer::Kind StreamBodySniffer::sniff(const QByteArray& head)
{
    const QByteArray start = head.left(HeadBytes);
    if (isContainer(start))
        return Kind::Media;
    if (isText(start))
        return Kind::Page;
    return Kind::OtherData;
}

bool StreamBodySniffer::isContainer(const QByteArray& d)
{
    return isIsoBox(d)
        || startsWith(d, "FLV\x01", 4)
        || startsWith(d, "\x1a\x45\xdf\xa3", 4)               // Matroska, WebM
        || startsWith(d, "RIFF", 4)                           // AVI and its kin
        || startsWith(d, "\x00\x00\x01\xba", 4)               // MPEG program stream
        || startsWith(d, "\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8) // ASF, WMV
        || startsWith(d, "OggS\x00", 5)
        || (startsWith(d, "ID3", 3) && at(d, 3) >= 2 && at(d, 3) <= 4 && at(d, 4) != 0xff)
        || isTransportStream(d) || isMpegAudioFrame(d) || isAdtsFrame(d);
}

bool StreamBodySniffer::isText(const QByteArray& d)
{
    int i = d.startsWith("\xef\xbb\xbf") ? 3 : 0;
    if (i >= d.size())
        return false; // nothing to tell by
    for (; i < d.size(); ++i) {
        const uchar c = at(d, i);
        if (c >= 0x80) {
            const int more = utf8Continuation(d, i);
            if (more < 0)
                return false;
            i += more;
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') {
            return false;
        } else if (c == 0x7f) {
            return false;
        }
    }
    return true;
}
