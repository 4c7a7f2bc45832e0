#pragma once

#include <QFrame>

namespace Ui {
class browserStatus;
}

// The mini browser's status line: the hovered link or the page's status
// text, and the load progress while a page loads.
class OxBrowserStatusBar : public QFrame
{
    Q_OBJECT
public:
    explicit OxBrowserStatusBar(QWidget* parent = nullptr);
    ~OxBrowserStatusBar() override;

    QString statusText() const;
    bool progressShown() const;
    int progressValue() const;

public slots:
    void on_loadStart();
    void on_loadProgress(int progress);
    void on_loadFinished(bool ok);
    void on_statusBarMessage(const QString& text);
    void on_linkHovered(const QString& link, const QString& title, const QString& textContent);

private:
    Ui::browserStatus* ui;
};
