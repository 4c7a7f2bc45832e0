#pragma once

#include "EditionFlags.h"
#include "OxConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Puts the edition of the given product code name in place, as the
// framework configuration beside the program would.
inline void switchEdition(const QString& codename)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("framework-%1.ini").arg(codename));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Framework]\nproduct_codename=");
    f.write(codename.toUtf8());
    f.write("\n");
    f.close();
    OxConfig::reload(path);
    EditionFlags::reload();
}
