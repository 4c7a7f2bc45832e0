#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

class QTranslator;

// One user-interface language, named like "en_US".
class OxLang : public QObject
{
    Q_OBJECT
public:
    OxLang(const QString& name, const QString& title, const QString& qmFile, QObject* parent = nullptr);

    QString name() const { return m_name; }
    QString title() const { return m_title; }
    // The program's translation file, "" for the built-in English.
    QString qmFile() const { return m_qmFile; }

private:
    QString m_name;
    QString m_title;
    QString m_qmFile;
};

// The languages: built-in English plus one per "clipfetch_<name>.qm" in
// the program's "translations" folder. Switching installs its translator,
// so every widget gets a LanguageChange event.
class OxLangItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static OxLangItemModel* instance();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QList<OxLang*> langs() const { return m_langs; }
    OxLang* currentLang() const { return m_current; }
    QString currentLangName() const;
    OxLang* lang(const QString& name) const;
    // Makes the named language current, installs its translator and
    // remembers the choice; false for an unknown name.
    bool setCurrentLang(const QString& name);
    // Installs the translator of the stored (or default) language.
    void installCurrent();

    static QString defaultLangName() { return QStringLiteral("en_US"); }

signals:
    void langChanged(OxLang* lang);

private:
    OxLangItemModel();
    ~OxLangItemModel() override;
    void install(OxLang* lang);

    QList<OxLang*> m_langs;
    OxLang* m_current = nullptr;
    QTranslator* m_translator = nullptr;
};
