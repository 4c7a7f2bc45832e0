/*
 * Holds the general preferences in memory between load() and save(). The constructor fills in the
 * defaults and then lets stored values replace them. That order matters, because load() does not
 * set the paths itself when their keys are missing or empty. Changes reach the store only through
 * save().
 */
#include "XPref_General.h"

#include "Ox.h"
#include "OxSingletons.h"
#include "PrefStore.h"

using namespace PrefStore;

namespace {
const char kAutoRun[] = "Pref_General_AutoRun";
const char kAutoHide[] = "Pref_General_AutoHide";
const char kAutoTask[] = "Pref_General_AutoTask";
const char kShowDropZone[] = "Pref_General_ShowDropZone";
const char kShowTipWindow[] = "Pref_General_ShowTipWindow";
const char kAutoDelTemp[] = "Pref_General_AutoDelTemp";
const char kAutoUpdate[] = "Pref_General_AutoUpdate";
const char kAutoUpdatePeriod[] = "Pref_General_AutoUpdatePeriod";
const char kTempPath[] = "Pref_General_TempPath";
const char kPrivateTempPath[] = "Pref_General_PrivateTempPath";
const char kTrxPath[] = "Pref_General_TrxPath";
const char kProfilePath[] = "Pref_General_ProfilePath";
}

XPref_General* XPref_General::instance()
{
    static XPref_General* self = nullptr;
    return OxSingletons::ensure(self, [] { return new XPref_General; });
}

XPref_General::XPref_General()
{
    // Registering the type lets dataChanged carry it through queued connections.
    qRegisterMetaType<XPref_General::DATA_CHANGED>();
    restoreDefaults();
    load();
}

// Changes the fields only: nothing is written and no signal is sent, so stored values survive
// until save().
void XPref_General::restoreDefaults()
{
    m_autoRun = false;
    m_autoHide = false;
    m_autoTask = true;
    m_showDropZone = true;
    m_showTipWindow = true;
    m_autoDelTemp = false;
    m_autoUpdate = true;
    m_autoUpdatePeriod = 0;
    m_tempPath = Ox::outputPath() + QStringLiteral("/temp");
    m_privateTempPath = Ox::tempPath();
    m_trxPath = Ox::programDir();
    m_profilePath = Ox::programDir() + QStringLiteral("/Profiles");
}

void XPref_General::load()
{
    // Flags are reset first so that on a repeated load a missing key gives the default, not the
    // value held before.
    m_autoRun = false;
    m_autoHide = false;
    m_autoTask = true;
    m_showDropZone = true;
    m_showTipWindow = true;
    m_autoUpdate = true;

    readBool(kAutoRun, m_autoRun);
    readBool(kAutoHide, m_autoHide);
    readBool(kAutoTask, m_autoTask);
    readBool(kShowDropZone, m_showDropZone);
    readBool(kShowTipWindow, m_showTipWindow);
    // No reset is needed here, as a missing key reads as false, and the update period below
    // likewise as 0.
    m_autoDelTemp = toBool(stored(kAutoDelTemp));
    readBool(kAutoUpdate, m_autoUpdate);
    m_autoUpdatePeriod = toInt(stored(kAutoUpdatePeriod));
    // A missing or empty path keeps the current one, so a repeated load does not bring back the
    // default path.
    readNonEmpty(kTempPath, m_tempPath);
    readNonEmpty(kPrivateTempPath, m_privateTempPath);
    readNonEmpty(kTrxPath, m_trxPath);
    readNonEmpty(kProfilePath, m_profilePath);
}

void XPref_General::save()
{
    write(kAutoRun, m_autoRun);
    write(kAutoHide, m_autoHide);
    write(kAutoTask, m_autoTask);
    write(kShowDropZone, m_showDropZone);
    write(kShowTipWindow, m_showTipWindow);
    write(kAutoDelTemp, m_autoDelTemp);
    write(kAutoUpdate, m_autoUpdate);
    write(kAutoUpdatePeriod, m_autoUpdatePeriod);
    write(kTempPath, m_tempPath);
    write(kPrivateTempPath, m_privateTempPath);
    write(kTrxPath, m_trxPath);
    write(kProfilePath, m_profilePath);
}

void XPref_General::setShowDropZone(bool on)
{
    // Setting the same value again sends no signal, which also ends any loop between this setter
    // and a connected control.
    if (m_showDropZone == on)
        return;
    m_showDropZone = on;
    emit dataChanged(ShowDropZoneChanged, on);
}
