#pragma once

#include "ztString.h"

#include <cstdint>

class ztProfile;

// How the engine opens a source: plainly, with its QuickTime reader, or
// through the DirectShow source prefix.
namespace ztInputMode {
inline const wchar_t* const Plain = L"";
inline const wchar_t* const QuickTime = L"qt";
inline const wchar_t* const DirectShow = L"DS";
}

// One source of a conversion job: the file, the part of it to convert, its
// picture size and display aspect, and how the engine opens it. Makes the
// source's pieces of the engine command line: trim, input and geometry.
class ztClip
{
public:
    ztClip() = default;
    // A copy starts without geometry: it is made again for each job.
    ztClip(const ztClip& other);
    ztClip& operator=(const ztClip& other);
    virtual ~ztClip() = default;

    virtual ztTString GetPath() const { return m_path; }

    void SetPath(const wchar_t* path) { m_path = ztTString(path); }
    void SetWidth(int w) { m_srcWidth = w; }
    void SetHeight(int h) { m_srcHeight = h; }
    void SetAspect(double aspect) { m_srcAspect = aspect; }
    void SetInputMode(const wchar_t* mode) { m_inputMode = ztTString(mode); }

    int64_t GetStart() const { return m_start; }
    int64_t GetEnd() const { return m_end; }
    int GetWidth() const { return m_srcWidth; }
    int GetHeight() const { return m_srcHeight; }
    double GetAspect() const { return m_srcAspect; }
    ztTString GetInputMode() const { return m_inputMode; }
    ztTString GetOptionString() const { return m_geometry; }
    // end - start in microseconds; -1 when either is unknown.
    int64_t GetDuration() const;

    // " -ss %.2f" and " -t %.2f" from the profile's part of the source.
    ztTString GetTrimOptions(const ztProfile* profile) const;
    // The trim options followed by the input in the clip's input mode.
    ztTString GetInputOptions(const ztProfile* profile) const;
    // Scaling, cropping, padding and display aspect for the zoom mode and
    // target size; the result is kept as the option string.
    void GetGeometryOptions(int zoom, int targetW, int targetH, const wchar_t* aspectItem, double profileAspect);

private:
    ztTString m_path;
    int64_t m_start = 0;
    int64_t m_end = -1;
    int m_srcWidth = 0;
    int m_srcHeight = 0;
    ztTString m_geometry;
    double m_srcAspect = -1.0;
    ztTString m_inputMode;
};

// The display size of a w x h picture shown at the target aspect: the
// picture grows in height when it is wider than the target, else in width.
void ztAspectFit(int w, int h, double target, int& outW, int& outH);
