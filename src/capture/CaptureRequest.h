#pragma once

#include <QString>

// What the capture service needs of one page to capture: its address, the
// page fields a capture fills in, and where its three answers go. The
// download task is one.
class CaptureRequest
{
public:
    virtual ~CaptureRequest() = default;

    // Stays the same for this request across its tries.
    virtual QString captureId() const = 0;
    virtual QString capturePageUrl() const = 0;

    virtual QString captureTitle() const = 0;
    virtual void setCaptureTitle(const QString& title) = 0;
    virtual void setCaptureDuration(int seconds) = 0;
    // The page of a stream that the mini browser caught first.
    virtual void setCaptureSourcePage(const QString& pageUrl) = 0;

    virtual void urlCaptured(const QString& videoUrl) = 0;
    virtual void thumbnailCaptured(const QString& imageUrl) = 0;
    virtual void urlCaptureFailed(int errorCode) = 0;
};
