#pragma once

#include <QCoreApplication>
#include <QString>

// Shows a folder in the desktop's file manager, making it first when it is
// missing, and tells the two failures apart: a folder that is not there and
// cannot be made, and a desktop with no program that opens folders.
class FolderOpener
{
    Q_DECLARE_TR_FUNCTIONS(FolderOpener)

public:
    enum Result { Opened, Invalid, NoProgram };

    // path with native or '/' separators.
    static Result open(const QString& path);
    // The message for NoProgram, naming the folder.
    static QString noProgramText(const QString& path);
};
