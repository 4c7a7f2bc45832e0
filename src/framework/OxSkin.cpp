/*
 * Loads the skins below the program folder, one OxSkin for each subfolder that has a skin.ini, and
 * offers them as a flat list model with one of them current. The model owns the OxSkin objects and
 * OxSkin::current() asks its shared instance, which loads them when it is built. The choice is
 * kept in OxPref by folder name, not by title. A skin pointer is good only until the next
 * reload(), which deletes them all.
 */
#include "OxSkin.h"

#include "Ox.h"
#include "OxPref.h"
#include "OxSingletons.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {
const char CurrentSkinKey[] = "OxSkinName";

QString skinsRoot() { return Ox::programDir() + QStringLiteral("/skins"); }
}

OxSkin::OxSkin(const QString& dir, QObject* parent)
    : QObject(parent)
    , m_dir(QDir::cleanPath(QDir(dir).absolutePath()))
{
    QSettings ini(m_dir + QStringLiteral("/skin.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Skin"));
    // The folder name stands in for a missing title; name() reads m_dir, which the initialiser
    // list has already set.
    m_title = ini.value(QStringLiteral("title"), name()).toString();
    m_fontFamily = ini.value(QStringLiteral("font_family"), QStringLiteral("Sans Serif")).toString();
    m_fontSizeLevel = ini.value(QStringLiteral("font_size_level"), 1).toInt();
    // Levels are read up to the first missing number: with font_size_0, font_size_1 and
    // font_size_3 in the file, only 0 and 1 are loaded.
    for (int level = 0;; ++level) {
        const QVariant v = ini.value(QStringLiteral("font_size_%1").arg(level));
        if (!v.isValid())
            break;
        // QSettings turns a comma list into a string list already.
        QStringList sizes = v.type() == QVariant::StringList ? v.toStringList() : v.toString().split(QLatin1Char(','));
        for (QString& s : sizes)
            s = s.trimmed();
        m_fontSizes.append(sizes);
    }
    if (m_fontSizes.isEmpty())
        m_fontSizes.append({QStringLiteral("11px"), QStringLiteral("12px"), QStringLiteral("13px"), QStringLiteral("16px")});
}

QString OxSkin::name() const { return QDir(m_dir).dirName(); }

QFileInfo OxSkin::fileInfo(const QString& fileName) const
{
    QString rel = fileName;
    // Leading slashes are dropped, so "/a.png" and "a.png" give the same path in the skin's
    // folder.
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return QFileInfo(m_dir + QLatin1Char('/') + rel);
}

QStringList OxSkin::fontSizeSubLevel(int level) const
{
    if (level < 0 || level >= m_fontSizes.size())
        return QStringList();
    return m_fontSizes.at(level);
}

QString OxSkin::styleSheet() const
{
    QFile file(fileInfo(QStringLiteral("skin.qss")).absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A style sheet names its own files through ${skin}, which becomes the skin's absolute folder,
    // so they do not depend on the working directory.
    return QString::fromUtf8(file.readAll()).replace(QLatin1String("${skin}"), m_dir);
}

OxSkin* OxSkin::current() { return OxSkinItemModel::instance()->currentSkin(); }

OxSkinItemModel* OxSkinItemModel::instance()
{
    static OxSkinItemModel* model = nullptr;
    if (!model) {
        model = new OxSkinItemModel;
        OxSingletons::add(model, [] { delete model; model = nullptr; });
    }
    return model;
}

OxSkinItemModel::OxSkinItemModel() { reload(); }

OxSkinItemModel::~OxSkinItemModel() { qDeleteAll(m_skins); }

QString OxSkinItemModel::defaultSkinName() { return QStringLiteral("native"); }

void OxSkinItemModel::reload()
{
    beginResetModel();
    // Kept as a text, because the skin it comes from is deleted on the next line.
    const QString previous = m_current ? m_current->name() : QString();
    qDeleteAll(m_skins);
    m_skins.clear();
    m_current = nullptr;
    const QDir root(skinsRoot());
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo::exists(root.filePath(entry) + QStringLiteral("/skin.ini")))
            m_skins.append(new OxSkin(root.filePath(entry)));
    }
    // Tried in turn: the stored name, the skin current before the reload, the default, and last
    // the first folder in name order. The outcome is not stored, so a chosen skin whose folder was
    // missing is picked again by a reload once it is back. Without any skin m_current stays null.
    QString wanted = OxPref::instance()->value(QLatin1String(CurrentSkinKey)).toString();
    if (!skin(wanted))
        wanted = previous;
    if (!skin(wanted))
        wanted = defaultSkinName();
    m_current = skin(wanted);
    if (!m_current && !m_skins.isEmpty())
        m_current = m_skins.first();
    endResetModel();
}

OxSkin* OxSkinItemModel::skin(const QString& name) const
{
    for (OxSkin* s : m_skins) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

bool OxSkinItemModel::setCurrentSkin(const QString& name)
{
    OxSkin* s = skin(name);
    if (!s)
        return false;
    // Stored even when the skin is already current, since reload() may have fallen back to it
    // while another name is stored.
    OxPref::instance()->setValue(QLatin1String(CurrentSkinKey), name);
    if (s != m_current) {
        // Set before the signal, so that a slot asking for the current skin gets the new one.
        m_current = s;
        emit skinChanged(s);
    }
    return true;
}

int OxSkinItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_skins.size(); }

QVariant OxSkinItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_skins.size())
        return QVariant();
    OxSkin* s = m_skins.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return s->title();
    case Qt::UserRole:
        // The name is what setCurrentSkin() takes; two skins may share a title.
        return s->name();
    case Qt::CheckStateRole:
        return s == m_current ? Qt::Checked : Qt::Unchecked;
    default:
        return QVariant();
    }
}
