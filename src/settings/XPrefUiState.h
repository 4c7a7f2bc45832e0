#pragma once

#include <QPoint>
#include <QString>

// Window and view state kept between runs. Each accessor reads or writes
// its key straight through the preference store.

// Last folder chosen in a folder picker.
QString selectedSavePath();
void setSelectedSavePath(const QString& path);

// 0 thumbnail cards, 1 table.
int taskViewType();
void setTaskViewType(int type);

QPoint dropZonePos();
void setDropZonePos(const QPoint& pos);

// Object name of the chosen finish action.
QString taskFinishOption();
void setTaskFinishOption(const QString& option);

// Last tab of the Settings dialog.
int settingTabIndex();
void setSettingTabIndex(int index);

// Whether the feed browser was open.
bool feedDialogVisible();
void setFeedDialogVisible(bool visible);
