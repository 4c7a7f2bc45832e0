#pragma once

#include <QAbstractListModel>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

// One skin: a folder of icons and style files with a "skin.ini" that names
// its font and font sizes.
class OxSkin : public QObject
{
    Q_OBJECT
public:
    explicit OxSkin(const QString& dir, QObject* parent = nullptr);

    // Absolute path of the skin's folder.
    QString dir() const { return m_dir; }
    // The folder's name; the key under which the choice is stored.
    QString name() const;
    QString title() const { return m_title; }
    // The skin's file of that name (absolute); it may not exist.
    QFileInfo fileInfo(const QString& fileName) const;
    QString currentFontFamily() const { return m_fontFamily; }
    int fontSizeLevel() const { return m_fontSizeLevel; }
    // The font sizes of a level, texts such as "12px"; empty for an
    // unknown level.
    QStringList fontSizeSubLevel(int level) const;
    // The skin's style sheet ("skin.qss") with "${skin}" put as its folder;
    // empty when it has none.
    QString styleSheet() const;

    // The current skin of the program (never null once skins are found;
    // null when the program folder has none).
    static OxSkin* current();

private:
    QString m_dir;
    QString m_title;
    QString m_fontFamily;
    int m_fontSizeLevel = 1;
    QList<QStringList> m_fontSizes;
};

// The skins found in the program's "skins" folder, and which one is in use.
class OxSkinItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static OxSkinItemModel* instance();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QList<OxSkin*> skins() const { return m_skins; }
    OxSkin* currentSkin() const { return m_current; }
    OxSkin* skin(const QString& name) const;
    // Makes the named skin current and remembers the choice; false for an
    // unknown name. skinChanged is emitted only when the skin changes.
    bool setCurrentSkin(const QString& name);

    // Reads the skins folder again (tests point the program folder elsewhere).
    void reload();

    static QString defaultSkinName();

signals:
    void skinChanged(OxSkin* skin);

private:
    OxSkinItemModel();
    ~OxSkinItemModel() override;

    QList<OxSkin*> m_skins;
    OxSkin* m_current = nullptr;
};
