/*
 * Lists the languages found when the model is built and keeps one of them current through a single
 * installed translator. The constructor picks the stored language but installs nothing, so
 * installCurrent() has to be called for it to show. A later switch stores the name, swaps the
 * translator and then emits langChanged.
 */
#include "OxLang.h"

#include "Ox.h"
#include "OxPref.h"
#include "OxSingletons.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

namespace {
const char CurrentLangKey[] = "OxLangName";
}

OxLang::OxLang(const QString& name, const QString& title, const QString& qmFile, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_title(title)
    , m_qmFile(qmFile)
{
}

OxLangItemModel* OxLangItemModel::instance()
{
    static OxLangItemModel* model = nullptr;
    if (!model) {
        model = new OxLangItemModel;
        // Resetting the pointer lets a later instance() call build a new model instead of
        // returning a deleted one.
        OxSingletons::add(model, [] { delete model; model = nullptr; });
    }
    return model;
}

OxLangItemModel::OxLangItemModel()
{
    m_langs.append(new OxLang(defaultLangName(), QStringLiteral("English"), QString(), this));
    const QDir dir(Ox::programDir() + QStringLiteral("/translations"));
    const QString prefix = QStringLiteral("clipfetch_");
    for (const QString& file : dir.entryList({prefix + QStringLiteral("*.qm")}, QDir::Files, QDir::Name)) {
        // The 3 is the length of ".qm": "clipfetch_de.qm" has 15 characters, less 10 and 3 leaves
        // "de".
        const QString name = file.mid(prefix.size(), file.size() - prefix.size() - 3);
        // The built-in English is already listed, so a file for en_US is passed over here.
        if (name.isEmpty() || lang(name))
            continue;
        m_langs.append(new OxLang(name, QLocale(name).nativeLanguageName(), dir.filePath(file), this));
    }
    // A name that was never stored, or whose file is gone, finds no entry, and the first one,
    // English, is used.
    m_current = lang(OxPref::instance()->value(QLatin1String(CurrentLangKey)).toString());
    if (!m_current)
        m_current = m_langs.first();
}

OxLangItemModel::~OxLangItemModel()
{
    if (m_translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_translator);
    delete m_translator;
}

QString OxLangItemModel::currentLangName() const { return m_current ? m_current->name() : defaultLangName(); }

OxLang* OxLangItemModel::lang(const QString& name) const
{
    for (OxLang* l : m_langs) {
        if (l->name() == name)
            return l;
    }
    return nullptr;
}

bool OxLangItemModel::setCurrentLang(const QString& name)
{
    OxLang* l = lang(name);
    if (!l)
        return false;
    OxPref::instance()->setValue(QLatin1String(CurrentLangKey), name);
    if (l == m_current)
        return true;
    // Set before install(), because changing translators sends LanguageChange events and their
    // handlers may ask for the current language.
    m_current = l;
    install(l);
    emit langChanged(l);
    return true;
}

void OxLangItemModel::installCurrent() { install(m_current); }

void OxLangItemModel::install(OxLang* l)
{
    // The old translator goes first, so at most one is installed; for English, which has no file,
    // that is the whole switch.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
    }
    if (!l || l->qmFile().isEmpty())
        return;
    auto* translator = new QTranslator;
    if (translator->load(l->qmFile())) {
        QCoreApplication::installTranslator(translator);
        m_translator = translator;
    } else {
        qWarning("Cannot load the translation %s", qPrintable(l->qmFile()));
        delete translator;
    }
}

int OxLangItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_langs.size(); }

QVariant OxLangItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_langs.size())
        return QVariant();
    OxLang* l = m_langs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return l->title();
    case Qt::UserRole:
        return l->name();
    case Qt::CheckStateRole:
        return l == m_current ? Qt::Checked : Qt::Unchecked;
    default:
        return QVariant();
    }
}
