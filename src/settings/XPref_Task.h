#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Task preferences: save folder, output profile, start mode, run limits,
// speed limit, read block and conversion priority.
class XPref_Task : public QObject
{
    Q_OBJECT
public:
    enum DATA_CHANGED {
        SavePathChanged = 0,
        ProfileIdChanged = 1,
        MaxDownloadNumChanged = 2,
        MaxConvertNumChanged = 3,
        GlobalSpeedChanged = 4,
    };
    Q_ENUM(DATA_CHANGED)

    static XPref_Task* instance();

    void load();
    void save();
    void restoreDefaults();

    QString savePath() const { return m_savePath; }
    // "" means no conversion.
    QString profileId() const { return m_profileId; }
    // Whether the empty profile id is the user's choice of "Same Format as
    // Source" rather than no choice yet.
    bool sourceFormatChosen() const { return m_sourceFormatChosen; }
    // 0: new tasks start at once; any other value: they wait.
    int startedFlag() const { return m_startedFlag; }
    int maxDownloadNum() const { return m_maxDownloadNum; }
    // KB per second, -1 unlimited.
    int globalSpeed() const { return m_globalSpeed; }
    int partsNum() const { return m_partsNum; }
    // Read block of a download, in bytes.
    int cacheSize() const { return m_cacheSize; }
    // Free-space warning threshold in MB.
    int diskLimitWriteSize() const { return m_diskLimitWriteSize; }
    int maxConvertNum() const { return m_maxConvertNum; }
    // 0 idle, 1 normal, 2 high, 3 real time.
    int convertPriorLevel() const { return m_convertPriorLevel; }

    void setSavePath(const QString& path);
    void setProfileId(const QString& id);
    void chooseSourceFormat();
    void setStartedFlag(int flag) { m_startedFlag = flag; }
    void setMaxDownloadNum(int count);
    void setGlobalSpeed(int kbPerSecond);
    void setPartsNum(int count) { m_partsNum = count; }
    void setCacheSize(int bytes) { m_cacheSize = bytes; }
    void setDiskLimitWriteSize(int mb) { m_diskLimitWriteSize = mb; }
    void setMaxConvertNum(int count);
    void setConvertPriorLevel(int level) { m_convertPriorLevel = level; }

signals:
    void dataChanged(XPref_Task::DATA_CHANGED what, const QVariant& value);

private:
    XPref_Task();

    // Assigns a changed value and tells the listeners.
    template <typename T>
    void change(T& field, const T& value, DATA_CHANGED what)
    {
        if (field == value)
            return;
        field = value;
        emit dataChanged(what, QVariant::fromValue(value));
    }

    QString m_savePath;
    QString m_profileId;
    bool m_sourceFormatChosen = false;
    int m_startedFlag = 0;
    int m_maxDownloadNum = 3;
    int m_globalSpeed = -1;
    int m_partsNum = 1;
    int m_cacheSize = 2048;
    int m_diskLimitWriteSize = 10;
    int m_maxConvertNum = 1;
    int m_convertPriorLevel = 1;
};
