#pragma once

#include "OxDialog.h"
#include "ui_XPreferenceDialog.h"

class QTimer;

// The modal Settings dialog: shows the general, task, proxy, login and
// power settings, checks them and stores them on Apply or OK.
class XPreferenceDialog : public OxDialog
{
    Q_OBJECT
public:
    XPreferenceDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Enables Apply when a control differs from the held settings. Not a
    // slot, so that the automatic by-name connections leave it alone.
    void on_dataChanged_triggered();

    // Puts the log-on entry in place or removes it from both autostart
    // folders. Failures are silent: the flag is what the user chose.
    static void applyAutoRun(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    void accept() override;
    bool acceptSave();
    bool close();
    void restoreGeneralData();
    void restoreTaskData();
    void restoreNetworkData();
    void restoreOthersData();
    void on_btnSelectTempPath_clicked(bool checked = false);
    void on_btnOpenTempFolder_clicked(bool);
    void on_browsePushButton_clicked(bool checked = false);
    void on_openPushButton_clicked(bool);
    void ShowFinder();
    void on_convertNumChanged();
    void on_videoWebSiteChanged();
    void on_othersChanged();

private:
    void fillComboBoxes();
    void loadGeneral();
    void loadTask();
    void loadNetwork();
    void loadLogin();
    void setupOthers();
    void connectControls();
    bool generalDiffers() const;
    bool taskDiffers() const;
    bool networkDiffers() const;
    void saveGeneral();
    void saveNetwork();
    void saveTask();
    void saveLogin();
    void enableApply();
    void pickFolder(QLineEdit* edit);
    // False when the folder could not be made or opened.
    // Opens the folder, or says why not (invalidText for a folder that cannot be had).
    void openFolder(const QString& path, const QString& invalidText);
    void message(const QString& text);

    Ui_XPreferenceDialog ui;
    QTimer* m_openTimer = nullptr;
};
