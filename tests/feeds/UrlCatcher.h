/*
 * Registers itself as the QDesktopServices handler for the given schemes, so URLs passed to
 * openUrl() land in a list in call order, until the destructor unregisters those schemes.
 */
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Stands in for the desktop's web browser while it lives.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    explicit UrlCatcher(const QStringList& schemes = {QStringLiteral("http"), QStringLiteral("https")})
        : m_schemes(schemes)
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by the string "open", so renaming it means changing the
    // constructor too.
    void open(const QUrl& url) { opened << url; }

private:
    QStringList m_schemes;
};
