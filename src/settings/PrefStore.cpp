/*
 * Reads and writes single preferences, turning whatever type the store returns into the type the
 * caller wants. The read functions overwrite the caller's field only if a value is found, so the
 * field must already hold its default.
 */
#include "PrefStore.h"

#include "OxPref.h"

QVariant PrefStore::stored(const char* key)
{
    return OxPref::instance()->value(QLatin1String(key), QVariant());
}

void PrefStore::write(const char* key, const QVariant& value)
{
    OxPref::instance()->setValue(QLatin1String(key), value, false);
}

// " TRUE " and "2" are true; "0", "yes" and "1.5" are false, and so is a null variant or a double.
bool PrefStore::toBool(const QVariant& v)
{
    switch (v.type()) {
    case QVariant::Bool:
        return v.toBool();
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
        return v.toLongLong() != 0;
    case QVariant::String:
    case QVariant::ByteArray: {
        // The INI store gives every value back as text.
        const QString t = v.toString().trimmed().toLower();
        if (t == QLatin1String("true"))
            return true;
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        return ok && n != 0;
    }
    default:
        return false;
    }
}

int PrefStore::toInt(const QVariant& v)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : 0;
}

void PrefStore::readBool(const char* key, bool& field)
{
    const QVariant v = stored(key);
    if (!v.isNull())
        field = toBool(v);
}

// A stored value that is no number sets field to 0; it does not keep the default.
void PrefStore::readInt(const char* key, int& field)
{
    const QVariant v = stored(key);
    if (!v.isNull())
        field = toInt(v);
}

void PrefStore::readText(const char* key, QString& field)
{
    const QVariant v = stored(key);
    if (!v.isNull())
        field = v.toString();
}

// Unlike readText, a stored empty text also leaves field as it was.
void PrefStore::readNonEmpty(const char* key, QString& field)
{
    const QString v = stored(key).toString();
    if (!v.isEmpty())
        field = v;
}
