/*
 * Holds the general preferences in memory behind plain getters and setters, with one object
 * reached through instance(), as the constructor is private. The inline setters only assign their
 * field: they raise no signal and write nothing to disk, so keeping a change takes a separate
 * save(). setShowDropZone() is the one setter defined out of line, and the drop zone is also the
 * one change that the signal's enum can name.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// General preferences: start-up, drop zone, notices, update check and the
// working folders.
class XPref_General : public QObject
{
    Q_OBJECT
public:
    enum DATA_CHANGED { ShowDropZoneChanged = 0 };
    Q_ENUM(DATA_CHANGED)

    static XPref_General* instance();

    void load();
    void save();
    void restoreDefaults();

    bool autoRun() const { return m_autoRun; }
    bool autoHide() const { return m_autoHide; }
    bool autoTask() const { return m_autoTask; }
    bool showDropZone() const { return m_showDropZone; }
    bool showTipWindow() const { return m_showTipWindow; }
    bool autoDelTemp() const { return m_autoDelTemp; }
    bool autoUpdate() const { return m_autoUpdate; }
    // 0 daily, 1 weekly, 2 monthly.
    int autoUpdatePeriod() const { return m_autoUpdatePeriod; }
    QString tempPath() const { return m_tempPath; }
    QString privateTempPath() const { return m_privateTempPath; }
    QString trxPath() const { return m_trxPath; }
    QString profilePath() const { return m_profilePath; }

    void setAutoRun(bool on) { m_autoRun = on; }
    void setAutoHide(bool on) { m_autoHide = on; }
    void setAutoTask(bool on) { m_autoTask = on; }
    void setShowDropZone(bool on);
    void setShowTipWindow(bool on) { m_showTipWindow = on; }
    void setAutoDelTemp(bool on) { m_autoDelTemp = on; }
    void setAutoUpdate(bool on) { m_autoUpdate = on; }
    // Taken without a range check, so the caller keeps it within the 0 to 2 that
    // autoUpdatePeriod() describes.
    void setAutoUpdatePeriod(int period) { m_autoUpdatePeriod = period; }
    void setTempPath(const QString& path) { m_tempPath = path; }
    void setPrivateTempPath(const QString& path) { m_privateTempPath = path; }
    void setTrxPath(const QString& path) { m_trxPath = path; }
    void setProfilePath(const QString& path) { m_profilePath = path; }

signals:
    // The value is a QVariant so that one signal could carry settings of different types; what
    // tells the listener how to read it.
    void dataChanged(XPref_General::DATA_CHANGED what, const QVariant& value);

private:
    XPref_General();

    bool m_autoRun = false;
    bool m_autoHide = false;
    bool m_autoTask = true;
    bool m_showDropZone = true;
    bool m_showTipWindow = true;
    bool m_autoDelTemp = false;
    bool m_autoUpdate = true;
    int m_autoUpdatePeriod = 0;
    // The paths have no initialiser and start as null strings until something assigns them.
    QString m_tempPath;
    QString m_privateTempPath;
    QString m_trxPath;
    QString m_profilePath;
};
