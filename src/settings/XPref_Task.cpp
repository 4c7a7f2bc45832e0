/*
 * Keeps the task preferences, repairing unusable stored numbers on the way in and writing all
 * fields back on save(). The setters defined here go through change(), which emits dataChanged
 * only when the value differs. load() and restoreDefaults() assign the fields directly and so tell
 * no listener. No setter writes to the store; that takes a call of save().
 */
#include "XPref_Task.h"

#include "Ox.h"
#include "OxSingletons.h"
#include "PrefStore.h"

using namespace PrefStore;

namespace {
const char kSavePath[] = "Pref_Task_SavePath";
const char kProfileId[] = "Pref_Task_ProfileId";
const char kSourceFormatChosen[] = "Pref_Task_SourceFormatChosen";
const char kStartedFlag[] = "Pref_Task_StartedFlag";
const char kMaxDownloadNum[] = "Pref_Task_MaxDownloadNum";
const char kGlobalSpeed[] = "Pref_Task_GlobalSpeed";
const char kPartsNum[] = "Pref_Task_PartsNum";
const char kCacheSize[] = "Pref_Task_CacheSize";
const char kDiskLimitWriteSize[] = "Pref_Task_DiskLimitWriteSize";
const char kMaxConvertNum[] = "Pref_Task_MaxConvertNum";
const char kConvertPriorLevel[] = "Pref_Task_ConvertPriorLevel";

// A stored count below 1 is replaced by its fallback.
void readCount(const char* key, int& field, int fallback)
{
    // A null value leaves the field as it was, while a bad one is replaced: with fallback 3, a
    // stored 0 or -5 gives 3 and a stored 7 gives 7.
    const QVariant v = stored(key);
    if (v.isNull())
        return;
    const int n = toInt(v);
    field = n < 1 ? fallback : n;
}
}

XPref_Task* XPref_Task::instance()
{
    static XPref_Task* self = nullptr;
    return OxSingletons::ensure(self, [] { return new XPref_Task; });
}

XPref_Task::XPref_Task()
{
    // Queued connections copy signal arguments by their meta type, so the enum is registered
    // before anyone can connect to this object.
    qRegisterMetaType<XPref_Task::DATA_CHANGED>();
    restoreDefaults();
    load();
}

void XPref_Task::restoreDefaults()
{
    m_savePath = Ox::outputPath();
    m_profileId.clear();
    m_sourceFormatChosen = false;
    m_startedFlag = 0;
    m_maxDownloadNum = 3;
    m_globalSpeed = -1;
    m_partsNum = 1;
    m_cacheSize = 2048;
    m_diskLimitWriteSize = 10;
    m_maxConvertNum = 1;
    m_convertPriorLevel = 1;
}

void XPref_Task::load()
{
    // This assigns even when nothing is stored; the empty text that results then falls back to the
    // output folder.
    m_savePath = stored(kSavePath).toString();
    if (m_savePath.isEmpty())
        m_savePath = Ox::outputPath();
    readNonEmpty(kProfileId, m_profileId);
    // With nothing stored this reads as false, so a reload also resets the choice.
    m_sourceFormatChosen = stored(kSourceFormatChosen).toBool();
    m_startedFlag = toInt(stored(kStartedFlag));

    // Repairs stay in memory; the store keeps the bad value until save.
    readCount(kMaxDownloadNum, m_maxDownloadNum, 3);
    const QVariant speed = stored(kGlobalSpeed);
    if (!speed.isNull()) {
        // A stored 0 turns into -1, unlimited; 500 stays 500, and other negative values are kept
        // as they are.
        const int n = toInt(speed);
        m_globalSpeed = n == 0 ? -1 : n;
    }
    readCount(kPartsNum, m_partsNum, 1);
    readCount(kCacheSize, m_cacheSize, 2048);
    readCount(kMaxConvertNum, m_maxConvertNum, 1);
    readInt(kConvertPriorLevel, m_convertPriorLevel);
    // For 0 or less the field keeps what it had, which is 10 when the constructor calls.
    const int limit = toInt(stored(kDiskLimitWriteSize));
    if (limit > 0)
        m_diskLimitWriteSize = limit;
}

void XPref_Task::save()
{
    write(kSavePath, m_savePath);
    write(kProfileId, m_profileId);
    write(kSourceFormatChosen, m_sourceFormatChosen);
    write(kStartedFlag, m_startedFlag);
    write(kMaxDownloadNum, m_maxDownloadNum);
    write(kGlobalSpeed, m_globalSpeed);
    write(kPartsNum, m_partsNum);
    write(kCacheSize, m_cacheSize);
    write(kDiskLimitWriteSize, m_diskLimitWriteSize);
    write(kMaxConvertNum, m_maxConvertNum);
    write(kConvertPriorLevel, m_convertPriorLevel);
}

void XPref_Task::setSavePath(const QString& path) { change(m_savePath, path, SavePathChanged); }
void XPref_Task::setProfileId(const QString& id)
{
    // Cleared before change() emits, so a listener that reads the flag sees the new state. It is
    // cleared even when the id stays the same and no signal goes out.
    m_sourceFormatChosen = false;
    change(m_profileId, id, ProfileIdChanged);
}

void XPref_Task::chooseSourceFormat()
{
    // Set before the signal for the same reason. If the id is empty already, change() returns
    // early and the flag alone changes, without a signal.
    m_sourceFormatChosen = true;
    change(m_profileId, QString(), ProfileIdChanged);
}
void XPref_Task::setMaxDownloadNum(int count) { change(m_maxDownloadNum, count, MaxDownloadNumChanged); }
void XPref_Task::setMaxConvertNum(int count) { change(m_maxConvertNum, count, MaxConvertNumChanged); }
void XPref_Task::setGlobalSpeed(int kbPerSecond) { change(m_globalSpeed, kbPerSecond, GlobalSpeedChanged); }
