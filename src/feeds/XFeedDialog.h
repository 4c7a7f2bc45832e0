#pragma once

#include "OxDialog.h"

#include <QString>
#include <QStringList>

class MenuToolbar;
class OxSkin;
class QAction;
class QMenu;
class QNetworkProxy;
class QUrl;
class SearchBar;
class XWebView;

namespace Ui {
class XFeedDialog;
}
class XJsTaskItem;
class XJsTasksManager;

// The feed browser: local feed pages in a web view between the search bar
// and the category bar. The page's address carries the category or the
// search, the language and the skin; the page talks to the program through
// "taskItem" and "tasksManager".
class XFeedDialog : public OxDialog
{
    Q_OBJECT
public:
    explicit XFeedDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~XFeedDialog() override;

    // The page address for these choices; the program folder in forward
    // slashes. An empty feed type means the (encoded) search is shown.
    static QString feedPageAddress(const QString& programDir, const QString& skin, const QString& feedType,
                                   const QString& encodedSearch, const QString& lang);
    // Whether the address is one of the program's own pages (a file under
    // its html folder): only those get the script bridge and stay in the view.
    static bool isOwnPage(const QUrl& url, const QString& programDir);
    // The default font size of the feed page for a skin's sub-level list.
    static int fontPixelSize(const QStringList& subLevels);
    // The proxy the feed view gets for these network settings.
    static QNetworkProxy feedProxy(const QString& type, const QString& host, const QString& port,
                                   const QString& user, const QString& password);

    XWebView* feedView() const;
    SearchBar* searchBar() const;
    MenuToolbar* menuToolbar() const;
    QMenu* contextMenu() const { return m_contextMenu; }
    QAction* playAction() const;
    QAction* downloadAction() const;
    QAction* downloadAllAction() const;
    QString feedType() const { return m_feedType; }
    QString searchText() const { return m_search; }
    QString selectedId() const { return m_selectedId; }
    QString selectedHref() const { return m_selectedHref; }

signals:
    void feedDialogHide(bool hide);
    void skinChanged(const QString& path);
    void languageChanged(const QString& lang);

public slots:
    void show(bool isShow = true);

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void retranslate() override;

private slots:
    void initJsObject();
    void onSkinChanged(OxSkin* skin);
    void proxyChange();
    void onContextMenu_play(bool checked);
    void onContextMenu_download(bool checked);
    void onContextMenu_downloadAll(bool checked);
    void onFeedListReset(int count);
    void onSelectFeed(const QString& id, const QString& href);
    void onFeedChoosed(int index);
    void onFeedFlush();
    void onDownloadAll();
    void onFeedSearch(const QString& str);

private:
    void loadHtml(bool force);
    void applyProxy();
    void applyFonts();
    int fontPixelSize() const;
    void initContextMenu();
    void initFeedTypes();
    void retranslateHeadPage();
    void retranslateTabPage();
    void setTitle();

    XJsTaskItem* m_taskItem = nullptr;
    XJsTasksManager* m_tasksManager = nullptr;
    Ui::XFeedDialog* ui;
    QMenu* m_contextMenu = nullptr;
    QString m_selectedId;
    QString m_selectedHref;
    QString m_skinName;
    QStringList m_feedTypes;
    QString m_feedType;
    QString m_search;
};
