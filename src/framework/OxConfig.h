#pragma once

#include <QString>

// The framework configuration: product texts and build-time values that the
// program reads but never writes. It comes from "framework.ini" beside the
// executable; CLIPFETCH_FRAMEWORK_CONFIG names another file (tests use it
// to pick an edition). Missing values keep the built-in defaults, which give
// the all-sites edition with every profile.
class OxConfig
{
public:
    static const OxConfig& instance();

    // Reloads from the given file; an empty path means the default lookup.
    static void reload(const QString& path = QString());

    QString productName;
    QString companyTitle;
    QString productKey;
    QString productCodename;
    QString cipherKey;     // key string of the password cipher
    QString sourcePath;    // the file the values came from, or "" for defaults

private:
    OxConfig();
    void loadFrom(const QString& path);
};
