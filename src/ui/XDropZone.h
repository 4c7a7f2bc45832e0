#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QString>

class QTimer;
class Ui_XDropZone;
struct TaskStatistics;

// The small floating window that takes dropped links and files from other
// programs and hands them to the main window's drop handling. It shows an
// animated picture while downloads run, the speed under it, and the same
// status text as the tray icon.
class XDropZone : public QFrame
{
    Q_OBJECT
    // Image addresses as url() takes them; the skin's style sheet sets them.
    Q_PROPERTY(QString image0 READ image0 WRITE setImage0 DESIGNABLE true STORED true)
    Q_PROPERTY(QString image1 READ image1 WRITE setImage1 DESIGNABLE true STORED true)
    Q_PROPERTY(QString image2 READ image2 WRITE setImage2 DESIGNABLE true STORED true)
    Q_PROPERTY(QString image3 READ image3 WRITE setImage3 DESIGNABLE true STORED true)
    Q_PROPERTY(QString defaultImage READ defaultImage WRITE setDefaultImage DESIGNABLE true STORED true)

public:
    explicit XDropZone(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~XDropZone() override;

    void setDropTarget(QWidget* target) { m_dropTarget = target; }
    QWidget* dropTarget() const { return m_dropTarget; }

    // Rebuilds the speed label and the status text from the scheduler.
    void updateStatusInfo();
    QString statusInfo() const { return m_statusInfo; }

    // "512KB/s", "1.0M/s" ... ">100M/s" for a speed in KB/s.
    static QString speedText(int kbPerSecond);
    // The multi-line status text for the given statistics.
    static QString statusText(const TaskStatistics& stats);

    // Where a zone of this size first goes in the screen's area: the top
    // right corner, or another corner, that the main window leaves free;
    // over the task list's lower right, clear of the window's buttons,
    // when the window covers every corner.
    static QPoint firstPosition(const QRect& area, const QSize& zone, const QRect& window, const QRect& list);
    // Moves a zone that has no stored place of its own to its first
    // position beside the main window (global rectangles, frame included).
    void placeClearOf(const QRect& window, const QRect& list);

    QString image0() const { return m_image0; }
    QString image1() const { return m_image1; }
    QString image2() const { return m_image2; }
    QString image3() const { return m_image3; }
    QString defaultImage() const { return m_defaultImage; }
    void setImage0(const QString& image) { m_image0 = image; }
    void setImage1(const QString& image) { m_image1 = image; }
    void setImage2(const QString& image) { m_image2 = image; }
    void setImage3(const QString& image) { m_image3 = image; }
    void setDefaultImage(const QString& image) { m_defaultImage = image; }

public slots:
    void showImages();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A smaller font for the speed where the picture's width is too narrow for it.
    void fitTitle();

    // Held by pointer so that users of this header need no generated form.
    Ui_XDropZone* m_ui;
    QPointer<QWidget> m_dropTarget;
    QTimer* m_animTimer = nullptr;
    bool m_placedFromStore = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QString m_image0;
    QString m_image1;
    QString m_image2;
    QString m_image3;
    QString m_defaultImage;
    int m_imageIndex = 0;
    QString m_styleSheet;
    QString m_statusInfo;
};
