/*
 * Maps each piece of window state to one key in the preference store, with no copy held in memory.
 * Getters supply a default for a missing key, and setters write at once.
 */
#include "XPrefUiState.h"

#include "OxPref.h"
#include "PrefStore.h"

namespace {
// These strings are the stored names, with mixed capitals; changing one loses the value users
// already have.
const char kSelectedSavePath[] = "selectedSavePath";
const char kTaskViewType[] = "TaskViewType";
const char kDropZonePos[] = "DropZonePos";
const char kTaskFinishOption[] = "TaskFinishOption";
const char kSettingTabIndex[] = "SettingTabIndex";
const char kFeedDialogVisible[] = "feedDialogVisible";

QVariant read(const char* key, const QVariant& fallback)
{
    return OxPref::instance()->value(QLatin1String(key), fallback);
}

void store(const char* key, const QVariant& value, bool flush)
{
    OxPref::instance()->setValue(QLatin1String(key), value, flush);
}
}

QString selectedSavePath() { return read(kSelectedSavePath, QString()).toString(); }
// The folder and the finish action pass true for flush; the other setters pass false.
void setSelectedSavePath(const QString& path) { store(kSelectedSavePath, path, true); }

// The store may return text, so toInt turns "1" into 1 and anything unreadable into 0.
int taskViewType() { return PrefStore::toInt(read(kTaskViewType, 0)); }
void setTaskViewType(int type) { store(kTaskViewType, type, false); }

QPoint dropZonePos() { return read(kDropZonePos, QPoint(0, 0)).toPoint(); }
void setDropZonePos(const QPoint& pos) { store(kDropZonePos, pos, false); }

QString taskFinishOption() { return read(kTaskFinishOption, QString()).toString(); }
void setTaskFinishOption(const QString& option) { store(kTaskFinishOption, option, true); }

int settingTabIndex() { return PrefStore::toInt(read(kSettingTabIndex, 0)); }
void setSettingTabIndex(int index) { store(kSettingTabIndex, index, false); }

bool feedDialogVisible() { return PrefStore::toBool(read(kFeedDialogVisible, false)); }
void setFeedDialogVisible(bool visible) { store(kFeedDialogVisible, visible, false); }
