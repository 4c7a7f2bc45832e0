/*
 * Writes a source's part of the engine command line and works out how its picture fits the output
 * frame. Trim and input options go back to the caller, while the geometry options are stored in
 * the clip and read through GetOptionString, so GetGeometryOptions has to run first. The geometry
 * step gets the picture's effective shape from ztAspectFit and compares it with the wanted shape
 * to choose crops and pads.
 */
#include "ztClip.h"

#include "ztProfile.h"

#include <cmath>

namespace {

// The integer part, made even by adding one.
int evenUp(double x)
{
    // The fraction is dropped before the parity test: 79.9 gives 79 and then 80, while 80.9 stays
    // 80.
    int v = int(x);
    if (v & 1)
        ++v;
    return v;
}

} // namespace

ztClip::ztClip(const ztClip& other)
    : m_path(other.m_path)
    , m_start(other.m_start)
    , m_end(other.m_end)
    , m_srcWidth(other.m_srcWidth)
    , m_srcHeight(other.m_srcHeight)
    , m_srcAspect(other.m_srcAspect)
    , m_inputMode(other.m_inputMode)
{
}

ztClip& ztClip::operator=(const ztClip& other)
{
    // Self-assignment must not get past this test, or the clip would clear its own geometry.
    if (this != &other) {
        m_path = other.m_path;
        m_start = other.m_start;
        m_end = other.m_end;
        m_srcWidth = other.m_srcWidth;
        m_srcHeight = other.m_srcHeight;
        m_geometry = ztTString();
        m_srcAspect = other.m_srcAspect;
        m_inputMode = other.m_inputMode;
    }
    return *this;
}

int64_t ztClip::GetDuration() const
{
    if (m_start == -1 || m_end == -1)
        return -1;
    return m_end - m_start;
}

ztTString ztClip::GetTrimOptions(const ztProfile* profile) const
{
    const int64_t profileStart = profile ? profile->GetStartTime() : 0;
    const int64_t profileDuration = profile ? profile->GetDuration() : 0;
    // m_start is an offset added to the profile's start, while the length comes from the profile
    // alone.
    const double start = double(profileStart + m_start) / 1e6;
    double duration = double(profileDuration) / 1e6;
    if (duration < 0.0001)
        duration = 0.0;
    ztTString out;
    if (start > 0.001)
        out += ztFormat(L" -ss %.2f", start);
    if (duration >= 0.001)
        out += ztFormat(L" -t %.2f", duration);
    return out;
}

ztTString ztClip::GetInputOptions(const ztProfile* profile) const
{
    ztTString out = GetTrimOptions(profile);
    ztTString path = GetPath();
    if (m_inputMode.EqualsNoCase(L"qt")) {
        out += L" -f qt";
    } else if (m_inputMode.EqualsNoCase(L"DS")) {
        // The prefix joins the path before quoting, so both end up inside one argument.
        path = ztTString(L"DS:\\\\") + path;
    }
    out += L" -i ";
    out += ztQuoteArg(path);
    return out;
}

void ztClip::GetGeometryOptions(int zoom, int W, int H, const wchar_t* aspectItem, double pA)
{
    const int sw = m_srcWidth;
    const int sh = m_srcHeight;
    // One zero side is enough to take both from the source: 320x0 gives the source size.
    if (W * H == 0) {
        W = sw;
        H = sh;
    }
    if (zoom == -1) {
        m_geometry = (sw * sh != 0 && W != -1) ? ztFormat(L" -s %dx%d", W, H) : ztTString();
        return;
    }
    if (sw == 0 || sh == 0) {
        m_geometry = ztTString();
        return;
    }
    int dw = 0, dh = 0;
    ztAspectFit(sw, sh, m_srcAspect, dw, dh);
    const double effA = double(dw) / double(dh);

    // An odd side goes up by one, 321 to 322. The pads are even too, so the size left between them
    // stays even.
    const int W2 = (W + 1) & ~1;
    const int H2 = (H + 1) & ~1;
    int outW = W2, outH = H2;
    double shown = double(W2) / double(H2);
    double T;
    if (zoom == 3) {
        // With T equal to effA no crop or pad is set below; the picture is scaled to the full
        // frame and the aspect value carries its shape.
        T = effA;
        shown = effA;
    } else if (pA > 1.0) {
        T = pA;
        shown = pA;
    } else {
        T = double(W2) / double(H2);
    }

    int cropL = 0, cropR = 0, cropT = 0, cropB = 0, padL = 0, padR = 0, padT = 0, padB = 0;
    // Crops count source pixels, pads output pixels. A 640x480 source in a 640x360 frame (1.3333
    // against 1.7778) gets side pads of 80 and a 480x360 picture in mode 0, top and bottom crops
    // of 60 in mode 2, and half of each, 40 and 30, in mode 1.
    if (T > effA) {
        if (zoom == 0) {
            padL = padR = evenUp(0.5 * H2 * (T - effA));
            outW = W2 - 2 * padL;
        } else if (zoom == 1) {
            cropT = cropB = evenUp(0.25 * (1.0 / effA - 1.0 / T) * sw);
            padL = padR = evenUp(0.25 * H2 * (T - effA));
            outW = W2 - 2 * padL;
        } else if (zoom == 2) {
            cropT = cropB = evenUp(0.5 * (1.0 / effA - 1.0 / T) * sw);
        }
    } else {
        if (zoom == 0) {
            padT = padB = evenUp(0.5 * W2 * (1.0 / T - 1.0 / effA));
            outH = H2 - 2 * padT;
        } else if (zoom == 1) {
            cropL = cropR = evenUp(0.25 * (effA - T) * sh);
            padT = padB = evenUp(0.25 * W2 * (1.0 / T - 1.0 / effA));
            outH = H2 - 2 * padT;
        } else if (zoom == 2) {
            cropL = cropR = evenUp(0.5 * (effA - T) * sh);
        }
    }

    ztTString g;
    auto addNonZero = [&g](const wchar_t* option, int value) {
        if (value)
            g += ztFormat(option, value);
    };
    addNonZero(L" -cropleft %d", cropL);
    addNonZero(L" -cropright %d", cropR);
    addNonZero(L" -croptop %d", cropT);
    addNonZero(L" -cropbottom %d", cropB);
    g += ztFormat(L" -s %dx%d", outW, outH);
    // A named aspect item leaves -aspect out of this string.
    const ztTString item(aspectItem);
    if (item.empty() || item.EqualsNoCase(L"Auto"))
        g += ztFormat(L" -aspect %.4f", shown);
    addNonZero(L" -padleft %d", padL);
    addNonZero(L" -padright %d", padR);
    addNonZero(L" -padtop %d", padT);
    addNonZero(L" -padbottom %d", padB);
    m_geometry = g;
}

void ztAspectFit(int w, int h, double target, int& outW, int& outH)
{
    outW = w;
    outH = h;
    if (target < 0.01 || h == 0)
        return;
    const double a = double(w) / double(h);
    if (std::fabs(a - target) <= 0.001)
        return;
    if (a > target) {
        int v = int(double(w) / target);
        if (v != 0)
            --v;
        outH = v;
    } else {
        // A 720x576 picture shown at 1.5 becomes 864x576; an odd width goes down by one.
        int v = int(target * double(h));
        if (v & 1)
            --v;
        outW = v;
    }
}
