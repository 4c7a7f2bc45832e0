#pragma once

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QUrl>
#include <QWebHistoryInterface>

// One visit of a page. Newer visits order first.
class HistoryItem
{
public:
    HistoryItem() = default;
    HistoryItem(const QString& u, const QDateTime& d = QDateTime(), const QString& t = QString())
        : title(t), url(u), dateTime(d)
    {
    }

    bool operator==(const HistoryItem& other) const
    {
        return other.title == title && other.url == url && other.dateTime == dateTime;
    }
    bool operator<(const HistoryItem& other) const { return dateTime > other.dateTime; }

    QString title;
    QString url;
    QDateTime dateTime;
};
Q_DECLARE_METATYPE(HistoryItem)

class HistoryModel;
class HistoryFilterModel;
class HistoryTreeModel;

// The browsing history of every web view of the process, newest first.
// It is read from the data folder's "history" file and never written back:
// visits made while the program runs live in memory only.
class HistoryManager : public QWebHistoryInterface
{
    Q_OBJECT
    Q_PROPERTY(int historyLimit READ historyLimit WRITE setHistoryLimit)

public:
    explicit HistoryManager(QObject* parent = nullptr);

    bool historyContains(const QString& url) const override;
    void addHistoryEntry(const QString& url) override;

    void addHistoryItem(const HistoryItem& item);
    QList<HistoryItem> history() const { return m_history; }

    int historyLimit() const { return m_historyLimit; }
    void setHistoryLimit(int limit) { m_historyLimit = limit; }

    HistoryModel* historyModel() const { return m_historyModel; }
    HistoryFilterModel* historyFilterModel() const { return m_historyFilterModel; }
    HistoryTreeModel* historyTreeModel() const { return m_historyTreeModel; }

    static QString historyFilePath();
    // Milliseconds until the next expiry check, 0 when none is due.
    int expiryWaitMs() const { return m_expiredTimer.isActive() ? m_expiredTimer.interval() : 0; }

signals:
    void historyReset();
    void entryAdded(const HistoryItem& item);
    void entryRemoved(const HistoryItem& item);

public slots:
    void loadSettings();
    void checkForExpired();

private:
    void load();

    int m_historyLimit = 30;
    QTimer m_expiredTimer;
    QList<HistoryItem> m_history;
    HistoryModel* m_historyModel = nullptr;
    HistoryFilterModel* m_historyFilterModel = nullptr;
    HistoryTreeModel* m_historyTreeModel = nullptr;
};

// The history as a table: title and address.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles {
        DateRole = Qt::UserRole + 1,
        DateTimeRole = Qt::UserRole + 2,
        UrlRole = Qt::UserRole + 3,
        UrlStringRole = Qt::UserRole + 4
    };

    explicit HistoryModel(HistoryManager* history, QObject* parent = nullptr);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

public slots:
    void historyReset();
    void entryAdded();

private:
    HistoryManager* m_history;
};

// The history with each address once, in its newest visit. Rows are kept
// as source rows counted from the end, so they stay valid while the
// source grows at the top.
class HistoryFilterModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit HistoryFilterModel(QAbstractItemModel* sourceModel, QObject* parent = nullptr);

    bool historyContains(const QString& url) const;

    void setSourceModel(QAbstractItemModel* sourceModel) override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private slots:
    void sourceReset();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void sourceRowsInserted(const QModelIndex& parent, int start, int end);
    void sourceRowsRemoved(const QModelIndex&, int, int);

private:
    void load() const;

    mutable QList<int> m_sourceRow;
    mutable QHash<QString, int> m_historyHash;
    mutable bool m_loaded = false;
};

// Two rows per address for the address bar's completer: the address as
// it is, and without its scheme, so typing "host/path" completes too.
class HistoryCompletionModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit HistoryCompletionModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index = QModelIndex()) const override;
    void setSourceModel(QAbstractItemModel* sourceModel) override;

private slots:
    void sourceReset();
};

// The history grouped by day, newest day first.
class HistoryTreeModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit HistoryTreeModel(QAbstractItemModel* sourceModel, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int columnCount(const QModelIndex& parent) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void setSourceModel(QAbstractItemModel* sourceModel) override;

private slots:
    void sourceReset();
    void sourceRowsInserted(const QModelIndex& parent, int start, int end);
    void sourceRowsRemoved(const QModelIndex& parent, int start, int end);

private:
    // First source row of each day, built on demand.
    int sourceDateRow(int row) const;
    const QList<int>& dayRows() const;

    mutable QList<int> m_sourceRowCache;
};
