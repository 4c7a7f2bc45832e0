#pragma once

#include "XPref_Task.h"

#include <QEvent>
#include <QFrame>
#include <QString>
#include <QVariant>

class Ui_XOutSettingWidget;

// The bar under the task panel: the save folder and the output profile.
// With no task selected it edits the defaults new tasks take and follows
// changes made elsewhere; with tasks selected it shows the first one's
// values and announces the user's changes for the main window to apply.
class XOutSettingWidget : public QFrame
{
    Q_OBJECT

public:
    // Posted to the bar itself to warn about a refused folder outside the
    // signal that found it.
    static const QEvent::Type InvalidFolderEvent = QEvent::Type(1136);

    explicit XOutSettingWidget(QWidget* parent = nullptr);
    ~XOutSettingWidget() override;

    void setTaskMode(bool on);
    bool taskMode() const { return m_taskMode; }
    void enableSetting(bool enable, bool withSourceItem);
    void setSavePath(const QString& path);
    QString savePath() const { return m_savePath; }
    void setProfile(const QString& profileId);

signals:
    void profileChanged(QString profileId);
    void savePathChanged(QString path);

public slots:
    void profileSelectChanged(int index);
    void savePathTextFinished();
    void browseButtonClicked();
    void openButtonClicked();
    void defaultPrefChanged(XPref_Task::DATA_CHANGED changed, QVariant v);

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // A folder the user chose: shown, made the default in default mode,
    // and announced.
    void acceptFolder(const QString& folder);
    void showDefaultProfile();
    void showInvalidFolder();
    void showMessage(const QString& text);

    Ui_XOutSettingWidget* m_ui;
    bool m_warnArmed = true;
    QString m_savePath;
    bool m_taskMode = false;
};
