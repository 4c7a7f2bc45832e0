#pragma once

#include <QString>

// File-name rules of the task's output file.
namespace TaskFileNames {

// The name without the characters that no file name on any of the
// program's platforms may hold.
inline QString removeInvalidFileNameChars(QString name)
{
    static const QString invalid = QStringLiteral("\\/:*?\"<>|`!#");
    for (const QChar c : invalid)
        name.remove(c);
    return name;
}

// The text after the last '.', or "" when there is none or it is the first
// character.
inline QString suffixAfterLastDot(const QString& text)
{
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? text.mid(dot + 1) : QString();
}

} // namespace TaskFileNames
