#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Keeps the placement of the main window and its buddy windows (the drop
// zone, the feed browser) across runs: initAll puts back what was stored,
// and every later move, resize or hide is stored again.
class OxWidgetPosManager : public QObject
{
    Q_OBJECT
public:
    static OxWidgetPosManager* instance();

    void setMainWidget(QWidget* widget);
    // kind tells how the buddy sits by the main window (3: a browser
    // window beside it); every kind keeps its own placement here.
    void addBuddyWidget(QWidget* widget, int kind = 0);
    QWidget* mainWidget() const { return m_main; }
    // Applies stored placement to every registered window and starts
    // keeping it; windows added later get theirs when added.
    void initAll();
    // Stores the placement of every registered window now.
    void saveAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OxWidgetPosManager() = default;
    ~OxWidgetPosManager() override;
    void track(QWidget* widget);

    QPointer<QWidget> m_main;
    QList<QPointer<QWidget>> m_widgets;
    bool m_initialised = false;
};
