/*
 * Checks and repairs paths read from a task file. folder() mends what it is given, while
 * fileWithin() returns a path unchanged or not at all. Containment is tested twice, first on the
 * text and then on the paths with links followed. Those lookups go through resolved(), which
 * remembers its results while a ResolvedFolders object lives.
 */
#include "StoredTaskPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {
const QRegularExpression& controlChars()
{
    static const QRegularExpression re(QStringLiteral("[\\x00-\\x1f\\x7f-\\x9f]"));
    return re;
}

bool lexicallyInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (folder == QLatin1String("/"))
        return true;
    // The slash at the border matters: "/a/bc" begins with "/a/b" but is not inside it. A folder
    // is not inside itself, and it must come without a trailing slash.
    return path.size() > folder.size() && path.at(folder.size()) == QLatin1Char('/') && path.startsWith(folder);
}

// Null unless a ResolvedFolders lives. Nothing locks it, so lookups and that object belong on one
// thread.
QHash<QString, QString>* g_resolved = nullptr;

QString resolvedOnDisk(const QString& path);

QString resolved(const QString& path)
{
    if (!g_resolved)
        return resolvedOnDisk(path);
    auto it = g_resolved->constFind(path);
    // A result is kept until the hash goes, so links changed meanwhile are not noticed.
    if (it == g_resolved->constEnd())
        it = g_resolved->insert(path, resolvedOnDisk(path));
    return it.value();
}

// Where a path really leads once links are followed: the deepest existing
// folder above it made canonical, with the rest appended.
QString resolvedOnDisk(const QString& path)
{
    QString existing = path;
    QString rest;
    // Moves missing parts from the end into rest. If "/a/link" leads to "/srv" and "/a/link/x/y"
    // does not exist, rest grows to "/x/y" and the result is "/srv/x/y".
    while (!existing.isEmpty() && !QFileInfo(existing).exists()) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return path;
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical + rest;
}
}

namespace StoredTaskPaths {

bool hasControlChars(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u <= 0x1f || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}

bool isPlainName(const QString& text)
{
    return !text.isEmpty() && !hasControlChars(text) && !text.contains(QLatin1Char('/'))
        && !text.contains(QLatin1Char('\\')) && text != QLatin1String(".") && text != QLatin1String("..");
}

QString folder(const QString& stored)
{
    if (stored.isEmpty())
        return stored;
    QString path = stored;
    if (hasControlChars(path))
        path.remove(controlChars());
    // Tested after the removal, which can change the answer: a control character before "/data"
    // would make it look relative.
    if (QDir::isRelativePath(path))
        path = QDir::home().absoluteFilePath(path);
    path = QDir::cleanPath(path);
    return path;
}

QString fileWithin(const QString& stored, const QStringList& folders)
{
    // A path with ".." or doubled slashes differs from its clean form and is refused, so the
    // comparison by text below holds.
    if (stored.isEmpty() || hasControlChars(stored) || QDir::isRelativePath(stored) || QDir::cleanPath(stored) != stored)
        return QString();
    // The file itself may be a link: it is removed or replaced, never
    // followed, so only the folders above it count. The path is absolute
    // and clean here: its folder is what stands before the last slash.
    const int slash = stored.lastIndexOf(QLatin1Char('/'));
    const QString parent = resolved(slash > 0 ? stored.left(slash) : QStringLiteral("/"));
    for (const QString& f : folders) {
        // The text test needs no disk access, so folders that cannot match are passed over
        // cheaply.
        if (f.isEmpty() || !lexicallyInside(stored, f))
            continue;
        const QString real = resolved(f);
        // Equality is tested apart because a file directly in the folder has that folder as its
        // parent.
        if (parent == real || lexicallyInside(parent, real))
            return stored;
    }
    return QString();
}

ResolvedFolders::ResolvedFolders()
{
    // Only the first object makes the hash and later deletes it; nested ones just use it.
    if (!g_resolved) {
        g_resolved = new QHash<QString, QString>;
        m_owner = true;
    }
}

ResolvedFolders::~ResolvedFolders()
{
    if (m_owner) {
        delete g_resolved;
        g_resolved = nullptr;
    }
}

} // namespace StoredTaskPaths
