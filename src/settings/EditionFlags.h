#pragma once

#include <QString>

// The edition switches, read once from the framework's product code name
// and fixed for the whole run. They decide which video sites are served,
// whether the program converts at all, and which profile family it offers.
class EditionFlags
{
public:
    enum ProfileFamily { None, IPod, Audio, Psp, IPhone, IPad };

    static bool downloadOnly();
    static bool allSites();
    static bool youtubeSites();
    static bool nicoSites();
    static bool dailymotionSites();
    static ProfileFamily profileFamily();

    // Whether the site login is needed: the niconico edition, or the mini
    // browser's last request went to a ".jp/" address. Computed per call.
    static bool siteLogin();

    // The flags a code name gives (the rules of the edition table).
    struct Values
    {
        bool downloadOnly = false;
        bool allSites = false;
        bool youtubeSites = false;
        bool nicoSites = false;
        bool dailymotionSites = false;
        ProfileFamily profileFamily = None;
    };
    static Values fromCodename(const QString& codename);

    // Reads the code name again (tests switch editions between cases).
    static void reload();
};

// The address of the last request that reached the capture service from
// the mini browser's network access manager.
QString lastMiniBrowserUrl();
void setLastMiniBrowserUrl(const QString& url);
