#pragma once

#include <QFrame>

class MiniWebBrowser;

namespace Ui {
class XWebWrapFrame;
}

// Holds the mini browser in the task panel: introduces it to the capture
// service, passes on streams caught in it, and relays its two download
// requests unchanged.
class XWebWrapFrame : public QFrame
{
    Q_OBJECT
public:
    explicit XWebWrapFrame(QWidget* parent = nullptr);
    ~XWebWrapFrame() override;

    MiniWebBrowser* miniBrowser() const { return m_miniBrowser; }

signals:
    // Not named on_<child>_<signal>: the form would look for a child of
    // that name to connect them to.
    void downloadCapturedUrl(const QString& url);
    void downloadPageUrl(const QString& url);

public slots:
    void on_urlCaptured(const QString& url);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::XWebWrapFrame* ui;
    MiniWebBrowser* m_miniBrowser = nullptr;
};
