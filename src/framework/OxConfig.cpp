/*
 * Builds one shared set of product texts on first use: the constructor fills in defaults, then
 * loadFrom lays the ini file's values over them. Callers get a const reference to that object.
 * reload() deletes it and builds another, so a reference must not be kept across a reload.
 */
#include "OxConfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {
OxConfig* g_config = nullptr;

// The first hit wins: the named file, then the folder from the environment, then the executable's
// folder, which Qt knows once an application object exists. An empty result makes loadFrom keep
// the defaults.
QString defaultConfigPath()
{
    const QString fromEnv = qEnvironmentVariable("CLIPFETCH_FRAMEWORK_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString appDir = qEnvironmentVariable("CLIPFETCH_APP_DIR");
    if (!appDir.isEmpty())
        return appDir + QStringLiteral("/framework.ini");
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath() + QStringLiteral("/framework.ini");
    return QString();
}
}

OxConfig::OxConfig()
    : productName(QStringLiteral("Clipfetch"))
    , companyTitle(QStringLiteral("Clipfetch Project"))
    , productKey(QStringLiteral("Clipfetch"))
    , productCodename(QStringLiteral("clipfetch_online"))
    , cipherKey(QStringLiteral("pomu-raka-ledo"))
{
}

void OxConfig::loadFrom(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Framework"));
    auto take = [&ini](const char* key, QString& field) {
        // An empty value counts as missing, so "product_name=" leaves the default in place.
        const QString v = ini.value(QLatin1String(key)).toString();
        if (!v.isEmpty())
            field = v;
    };
    take("product_name", productName);
    take("company_title", companyTitle);
    take("product_key", productKey);
    take("product_codename", productCodename);
    take("cipher_key", cipherKey);
    ini.endGroup();
    sourcePath = path;
}

const OxConfig& OxConfig::instance()
{
    if (!g_config) {
        g_config = new OxConfig;
        g_config->loadFrom(defaultConfigPath());
    }
    return *g_config;
}

void OxConfig::reload(const QString& path)
{
    delete g_config;
    g_config = new OxConfig;
    g_config->loadFrom(path.isEmpty() ? defaultConfigPath() : path);
}
