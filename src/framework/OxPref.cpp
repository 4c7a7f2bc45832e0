/*
 * Keeps the preferences in one QSettings INI file and passes on the product names from OxConfig
 * and the folder of the skin in use. The single store is made on first use and registered with
 * OxSingletons for its teardown. A value set without flush may stay in memory until a later sync;
 * the destructor makes the last one.
 */
#include "OxPref.h"

#include "OwnFiles.h"
#include "Ox.h"
#include "OxConfig.h"
#include "OxSingletons.h"
#include "OxSkin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {
OxPref* g_pref = nullptr;
}

OxPref* OxPref::instance()
{
    if (!g_pref) {
        g_pref = new OxPref;
        // Made before the others, so torn down last: their destructors may
        // still store values.
        OxSingletons::add(&g_pref, [] { delete g_pref; });
    }
    return g_pref;
}

void OxPref::resetForTesting()
{
    // The entry is keyed by the address of the slot, not of the object, so it is found here
    // whichever store the slot holds.
    OxSingletons::forget(&g_pref);
    delete g_pref;
    g_pref = nullptr;
}

OxPref::OxPref()
{
    const QString dir = Ox::configPath();
    OwnFiles::restrictToOwner(dir);
    // QSettings writes through a link at its name: one there is dropped.
    const QString path = dir + QStringLiteral("/settings.ini");
    OwnFiles::removeLink(path);
    m_settings = new QSettings(path, QSettings::IniFormat);
    m_settings->setAtomicSyncRequired(true);
}

OxPref::~OxPref()
{
    sync();
    delete m_settings;
    // The registered teardown deletes through g_pref without emptying it, so this is where the
    // slot is cleared; instance() would otherwise hand out a dead object.
    if (g_pref == this)
        g_pref = nullptr;
}

QVariant OxPref::value(const QString& key, const QVariant& defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

void OxPref::setValue(const QString& key, const QVariant& value, bool flush)
{
    m_settings->setValue(key, value);
    if (flush)
        sync();
}

void OxPref::remove(const QString& key)
{
    m_settings->remove(key);
}

void OxPref::sync()
{
    OwnFiles::removeLink(m_settings->fileName());
    m_settings->sync();
    // The sync may just have created the file, so it can be restricted only afterwards.
    restrictPermissions();
}

void OxPref::restrictPermissions() const
{
    OwnFiles::restrictToOwner(m_settings->fileName());
}

QString OxPref::filePath() const { return m_settings->fileName(); }
QString OxPref::product_name() const { return OxConfig::instance().productName; }
QString OxPref::company_title() const { return OxConfig::instance().companyTitle; }
QString OxPref::product_key() const { return OxConfig::instance().productKey; }
QString OxPref::product_codename() const { return OxConfig::instance().productCodename; }
QString OxPref::cipher_key() const { return OxConfig::instance().cipherKey; }

QString OxPref::skinDir() const
{
    // With no skin loaded the default skin's folder is named, without a check that it exists.
    if (OxSkin* skin = OxSkin::current())
        return skin->dir();
    return Ox::programDir() + QStringLiteral("/skins/") + OxSkinItemModel::defaultSkinName();
}
