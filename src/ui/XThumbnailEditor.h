#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace Ui { class XThumbnailEditor; }

class QAbstractItemModel;
class QLabel;
class XFilterProxyModel;
#include "XTask.h"

// The card of one task in the thumbnail view: title strip, status icon,
// thumbnail with duration and play overlays, and the task's details.
// It reads everything from the filter proxy, so it follows the task when
// sorting moves its row. The skin styles the two frames through the four
// properties; a new value shows at the next change of selection.
class XThumbnailEditor : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString titleFrameStyle READ titleFrameStyle WRITE setTitleFrameStyle)
    Q_PROPERTY(QString contentFrameStyle READ contentFrameStyle WRITE setContentFrameStyle)
    Q_PROPERTY(QString titleFrameSelectedStyle READ titleFrameSelectedStyle WRITE setTitleFrameSelectedStyle)
    Q_PROPERTY(QString contentFrameSelectedStyle READ contentFrameSelectedStyle WRITE setContentFrameSelectedStyle)
public:
    explicit XThumbnailEditor(QWidget* parent = nullptr);
    ~XThumbnailEditor() override;

    // Follows the task of that proxy row; other models are ignored.
    void setIndex(QAbstractItemModel* model, int row);
    void setSelected(bool sel);
    bool isSelected() const { return m_selected; }
    XTask* task() const { return m_task; }

    QString titleFrameStyle() const { return m_titleFrameStyle; }
    void setTitleFrameStyle(const QString& style) { m_titleFrameStyle = style; }
    QString contentFrameStyle() const { return m_contentFrameStyle; }
    void setContentFrameStyle(const QString& style) { m_contentFrameStyle = style; }
    QString titleFrameSelectedStyle() const { return m_titleFrameSelectedStyle; }
    void setTitleFrameSelectedStyle(const QString& style) { m_titleFrameSelectedStyle = style; }
    QString contentFrameSelectedStyle() const { return m_contentFrameSelectedStyle; }
    void setContentFrameSelectedStyle(const QString& style) { m_contentFrameSelectedStyle = style; }

signals:
    void editorDeleted(XThumbnailEditor* editor);

public slots:
    void on_urlClicked();
    void on_pathClicked();
    void on_playClicked();
    void updateEditor();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setElidedLink(QLabel* label, const QString& target);

    Ui::XThumbnailEditor* ui;
    QLabel* m_durationLabel = nullptr;
    QLabel* m_playLabel = nullptr;
    QString m_filePath;
    QString m_titleFrameStyle;
    QString m_contentFrameStyle;
    QString m_titleFrameSelectedStyle;
    QString m_contentFrameSelectedStyle;
    bool m_selected = true;
    QString m_srcIconPath;
    QString m_statusIconPath;
    QString m_thumbnailPath;
    QString m_playIconPath;
    QString m_url;
    QString m_savePath;
    XFilterProxyModel* m_proxy = nullptr;
    QPointer<XTask> m_task;
};
