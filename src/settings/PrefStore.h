#pragma once

#include <QString>
#include <QVariant>

// Typed access to the preference store for the settings classes. A value
// of the wrong type reads as the type's zero value (false, 0), so the load
// rules can repair it.
namespace PrefStore {

// The stored value, or a null variant when the key is missing.
QVariant stored(const char* key);
// Writes with the store's flag off, as every settings class does.
void write(const char* key, const QVariant& value);

bool toBool(const QVariant& v);
int toInt(const QVariant& v);

// Replaces field only when the key holds a value.
void readBool(const char* key, bool& field);
void readInt(const char* key, int& field);
void readText(const char* key, QString& field);
// Replaces field only with a non-empty text.
void readNonEmpty(const char* key, QString& field);

} // namespace PrefStore
