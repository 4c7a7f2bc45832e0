/*
 * Derives the edition switches from the product code name on first use and keeps them in g_values
 * for later calls. The public getters go through values(), which calls fromCodename only while
 * g_loaded is false. The mini browser address is kept apart from that cache, so reload() does not
 * clear it.
 */
#include "EditionFlags.h"

#include "OxPref.h"

namespace {
bool g_loaded = false;
EditionFlags::Values g_values;
QString g_lastMiniBrowserUrl;

const EditionFlags::Values& values()
{
    if (!g_loaded) {
        g_values = EditionFlags::fromCodename(OxPref::instance()->product_codename());
        g_loaded = true;
    }
    return g_values;
}
}

EditionFlags::Values EditionFlags::fromCodename(const QString& codename)
{
    Values v;
    const QString lower = codename.toLower();
    // This word and the family words below must match in lower case, while the site words match in
    // any case.
    v.downloadOnly = codename.contains(QLatin1String("download"));
    v.allSites = lower.contains(QLatin1String("online"));
    v.youtubeSites = lower.contains(QLatin1String("youtube"));
    v.nicoSites = lower.contains(QLatin1String("nico"));
    v.dailymotionSites = lower.contains(QLatin1String("dailymotion"));

    // The first word of this list that the code name holds decides.
    static const struct { const char* word; ProfileFamily family; } families[] = {
        {"download", None}, {"ipod", IPod}, {"mp3", Audio}, {"psp", Psp}, {"iphone", IPhone}, {"ipad", IPad},
    };
    // List order counts, not the position in the name: "mp3-ipod" gives IPod, and a name with
    // "download" gives None even if "ipod" comes first.
    for (const auto& f : families) {
        if (codename.contains(QLatin1String(f.word))) {
            v.profileFamily = f.family;
            break;
        }
    }
    return v;
}

// Nothing is read here; the next getter call fetches the code name.
void EditionFlags::reload() { g_loaded = false; }

bool EditionFlags::downloadOnly() { return values().downloadOnly; }
bool EditionFlags::allSites() { return values().allSites; }
bool EditionFlags::youtubeSites() { return values().youtubeSites; }
bool EditionFlags::nicoSites() { return values().nicoSites; }
bool EditionFlags::dailymotionSites() { return values().dailymotionSites; }
EditionFlags::ProfileFamily EditionFlags::profileFamily() { return values().profileFamily; }

bool EditionFlags::siteLogin()
{
    return nicoSites() || g_lastMiniBrowserUrl.contains(QLatin1String(".jp/"));
}

QString lastMiniBrowserUrl() { return g_lastMiniBrowserUrl; }
void setLastMiniBrowserUrl(const QString& url) { g_lastMiniBrowserUrl = url; }
