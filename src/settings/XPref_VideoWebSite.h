#pragma once

#include <QObject>
#include <QString>
#include <QVector>

// Login accounts of the video sites, one per login address. Passwords are
// held and stored enciphered.
class XPref_VideoWebSite : public QObject
{
    Q_OBJECT
public:
    static XPref_VideoWebSite* instance();

    void load();
    void save();

    QVector<QString> urls() const { return m_urls; }
    // "" for an index outside the list.
    QString user(int i) const;
    // The deciphered password; "" for an index outside the list.
    QString password(int i) const;
    // Both do nothing for an index outside the list.
    void setUser(const QString& user, int i);
    void setPassword(const QString& password, int i);

    // Tells the listeners that the account of index i changed.
    void notifyDataChanged(int index);

signals:
    void dataChanged(int index);

private:
    XPref_VideoWebSite();
    bool inRange(int i) const { return i >= 0 && i < m_urls.size(); }

    QVector<QString> m_urls;
    QVector<QString> m_users;
    QVector<QString> m_passwords; // enciphered hex
};
