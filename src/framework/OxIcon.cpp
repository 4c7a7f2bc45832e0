/*
 * Finds a picture by name in a skin's folder and hands it to the theme lookup as the fallback. The
 * search moves on when an icon is null: current skin first, then the native one.
 */
#include "OxIcon.h"

#include "Ox.h"
#include "OxSkin.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

namespace {
const char* const Sizes[] = {"16x16", "32x32"};

QIcon fromFolder(const QString& dir, const QString& name)
{
    QIcon icon;
    for (const char* size : Sizes) {
        const QString file = dir + QStringLiteral("/icons/") + QLatin1String(size) + QLatin1Char('/') + name
            + QStringLiteral(".png");
        // A missing size is left out; with neither file the icon stays null, which skinned() takes
        // as "not here".
        if (QFileInfo::exists(file))
            icon.addFile(file);
    }
    return icon;
}
}

namespace OxIcon {

QIcon skinned(const QString& name)
{
    if (const OxSkin* skin = OxSkin::current()) {
        const QIcon own = fromFolder(skin->dir(), name);
        if (!own.isNull())
            return own;
    }
    return fromFolder(Ox::programDir() + QStringLiteral("/skins/native"), name);
}

QIcon themed(const QString& name) { return QIcon::fromTheme(name, skinned(name)); }

QIcon doubled(const QIcon& icon)
{
    QIcon result;
    for (int side : {16, 32}) {
        // Side 16 gives copies of 12, the faint one at (4, 0) and the full one at (0, 4); side 32
        // gives 24 and an offset of 8.
        const int inner = side * 3 / 4;
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setOpacity(0.6);
        painter.drawPixmap(side - inner, 0, icon.pixmap(inner, inner));
        painter.setOpacity(1.0);
        painter.drawPixmap(0, side - inner, icon.pixmap(inner, inner));
        painter.end();
        // The disabled look is made from it, as for any other icon.
        result.addPixmap(picture);
    }
    return result;
}

}
