#pragma once

#include <QFrame>
#include <QProgressBar>

namespace Ui { class XStatusWidget; }

// A progress bar that paints its own one-line text beside the left edge,
// so a long text stays readable whatever the style does with bar texts.
class XTextProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit XTextProgressBar(QWidget* parent = nullptr);
    ~XTextProgressBar() override;

    void setText(const QString& text);
    QString text() const override { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The status line at the bottom of the main window: the mean progress of
// the tasks as a bar, with the speed and counts written over it.
class XStatusWidget : public QFrame
{
    Q_OBJECT
public:
    explicit XStatusWidget(QWidget* parent = nullptr);
    ~XStatusWidget() override;

    void setStatus(const QString& text, int value);
    XTextProgressBar* progressBar() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::XStatusWidget* ui;
};
