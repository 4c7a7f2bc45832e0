#pragma once

#include <QByteArray>
#include <QString>

// Small file fixtures for tests.
namespace TestFiles {
// Writes data to path, making the missing folders; false when it cannot.
bool write(const QString& path, const QByteArray& data = QByteArrayLiteral("x"));
// The bytes of the file at path; empty when it cannot be read.
QByteArray read(const QString& path);
}
