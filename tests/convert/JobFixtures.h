#pragma once

#include "ztClip.h"
#include "ztProfile.h"
#include "ztVideoConvertTask.h"

#include <QString>
#include <memory>

// Profiles and jobs made from short texts, for the conversion job tests.
namespace JobFixtures {

inline std::wstring w(const QString& s) { return s.toStdWString(); }
inline QString q(const std::wstring& s) { return QString::fromStdWString(s); }

// A profile from "Key=value" lines of its [Profile] part and "key=value"
// lines of its [Items] part.
inline std::unique_ptr<ztProfile> profile(const QString& head, const QString& items = QString())
{
    auto p = std::make_unique<ztProfile>();
    QString text = QStringLiteral("[Profile]\nID=test\nName=Test\n") + head + QStringLiteral("\n[Items]\n") + items
        + QStringLiteral("\n");
    if (!p->Parse(text.toStdString()))
        return nullptr;
    return p;
}

inline ztClip clip(const QString& path, int w = 320, int h = 240, double aspect = 1.3333)
{
    ztClip c;
    c.SetPath(path.toStdWString().c_str());
    c.SetWidth(w);
    c.SetHeight(h);
    c.SetAspect(aspect);
    return c;
}

} // namespace JobFixtures
