#pragma once

// A locale whose decimal separator is a comma, made for the test run with
// localedef (no system locale needs to be installed). Numbers that the
// engine and the profile files exchange must not follow it.

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

class CommaLocale
{
public:
    // True when the locale is now in effect for the process.
    bool enter()
    {
        if (!m_dir.isValid())
            return false;
        QProcess def;
        def.start(QStringLiteral("localedef"),
                  {"-i", "de_DE", "-f", "UTF-8", m_dir.filePath(QStringLiteral("de_DE.UTF-8"))});
        if (!def.waitForFinished(30000) || def.exitCode() != 0)
            return false;
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_saved = old ? old : "C";
        ::setenv("LOCPATH", m_dir.path().toLocal8Bit().constData(), 1);
        return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale()
    {
        if (!m_saved.empty())
            std::setlocale(LC_ALL, m_saved.c_str());
        ::unsetenv("LOCPATH");
    }

private:
    QTemporaryDir m_dir;
    std::string m_saved;
};
