#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class QSettings;

// The preference store: one INI file in the per-user configuration folder,
// readable by its owner only. QSettings replaces the file atomically on
// every write, so a crash leaves the old or the new file, never a torn one.
class OxPref : public QObject
{
    Q_OBJECT
public:
    static OxPref* instance();

    // The stored value, or defaultValue (a null variant by default) when
    // the key is missing.
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    // Stores a value; with flush the file is written at once, otherwise
    // with the next sync (at the latest when the program ends).
    void setValue(const QString& key, const QVariant& value, bool flush = false);
    void remove(const QString& key);
    void sync();

    QString filePath() const;

    QString product_name() const;
    QString company_title() const;
    QString product_key() const;
    QString product_codename() const;
    QString cipher_key() const;
    QString skinDir() const;

    void setTanslucentWhenSkin(bool on) { m_translucentWhenSkin = on; }
    bool tanslucentWhenSkin() const { return m_translucentWhenSkin; }

    // Drops the store object so the next instance() opens the file again
    // (tests switch HOME between cases).
    static void resetForTesting();

    ~OxPref() override;

private:
    OxPref();
    void restrictPermissions() const;

    QSettings* m_settings = nullptr;
    bool m_translucentWhenSkin = true;
};
