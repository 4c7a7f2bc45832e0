#pragma once

#include <QVariant>
#include <QWidget>

class QProgressBar;
namespace Ui { class XStatusEditor; }

// A task's percentage on a bar; below 0 (a stream of unknown size) the
// bar shows that it is busy instead of a number.
void showTaskProgress(QProgressBar* bar, int percent);

// The live widget of one Status cell: a progress bar while the task runs,
// a status text otherwise. The skin styles the label through the two
// properties, one for a selected row and one for the others.
class XStatusEditor : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString statusLabelStyle READ statusLabelStyle WRITE setStatusLabelStyle)
    Q_PROPERTY(QString statusLabelSelectedStyle READ statusLabelSelectedStyle WRITE setStatusLabelSelectedStyle)
public:
    explicit XStatusEditor(QWidget* parent = nullptr);
    ~XStatusEditor() override;

    // Takes the cell value; the widget changes after the paint in progress.
    void setData(const QVariant& value);
    QVariant data() const { return m_value; }
    void setSelected(bool sel);
    bool isSelected() const { return m_selected; }

    QString statusLabelStyle() const { return m_statusLabelStyle; }
    void setStatusLabelStyle(const QString& style);
    QString statusLabelSelectedStyle() const { return m_statusLabelSelectedStyle; }
    void setStatusLabelSelectedStyle(const QString& style);

signals:
    void editorDeleted(XStatusEditor* editor);

private slots:
    void updateEditor();
    void repaintLabel();

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::XStatusEditor* ui;
    QVariant m_value;
    QString m_statusLabelStyle;
    QString m_statusLabelSelectedStyle;
    bool m_selected = true;
};
