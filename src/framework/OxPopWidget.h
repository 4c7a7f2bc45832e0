#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

// What a notice showed; tests read these.
struct OxPopRecord
{
    QString title;
    QString text;
    bool sticky = false;
    Qt::Alignment alignment;
};

// A passing notice near the bottom-right corner of the screen. It takes no
// focus and hides itself after a few seconds (or on a click). One notice
// is up at a time: a new text replaces the old one.
class OxPopWidget : public QWidget
{
    Q_OBJECT
public:
    // sticky: stays until clicked instead of hiding by itself.
    static void showText(const QString& title, const QString& text, bool sticky = false,
                         Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    static void setSkinMode(bool on);
    static bool skinMode();

    // How long a notice stays up (5 s unless changed).
    static int displayMs();
    static void setDisplayMs(int ms);

    // The widget on screen, or null (tests).
    static OxPopWidget* current();
    static QList<OxPopRecord> shown();
    static void clearShown();

    QString titleText() const;
    QString bodyText() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    OxPopWidget();
    void present(const OxPopRecord& record);
    void placeOnScreen();

    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QTimer m_hideTimer;
};
