/*
 * Declares the widget that joins a tool bar, an address line, a web view and a status line, and
 * hands these parts out through plain getters. User input arrives at the slots, as a menu action,
 * a list index or an address. The captured address is kept as state between calls, while the two
 * signals carry addresses out to whoever is connected.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QToolBar>
#include <QWidget>

class HistoryManager;
class OxBrowserStatusBar;
class OxLang;
class QAction;
class QCompleter;
class QFrame;
class QMenu;
class ToolbarFavorite;
class WebActionMapper;
class WebView;
class urlLineEdit;

// A tool bar without a painted background of its own.
class BrowserToolBar : public QToolBar
{
    Q_OBJECT
public:
    using QToolBar::QToolBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The small web browser of the task panel. A video caught on the page on
// show lights the Download button; Download, or "Download Video" in the
// link menu, hands the video on through the two signals.
class MiniWebBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit MiniWebBrowser(QWidget* parent = nullptr);

    // The getters return the stored pointers as they are, so a caller gets null while a member is
    // unset and must not delete what it gets.
    WebView* webView() const { return m_webView; }
    urlLineEdit* addressBar() const { return m_urlLineEdit; }
    ToolbarFavorite* favorites() const { return m_favorite; }
    OxBrowserStatusBar* statusBar() const { return m_statusBar; }
    BrowserToolBar* toolBar() const { return m_toolBar; }
    HistoryManager* historyManager() const { return m_historyManager; }
    QAction* backAction() const { return m_back; }
    QAction* forwardAction() const { return m_forward; }
    QAction* downloadAction() const { return m_download; }
    QMenu* backMenu() const { return m_backMenu; }
    QMenu* forwardMenu() const { return m_forwardMenu; }
    // Returned by value, so a caller's copy keeps its text when another address is captured later.
    QString capturedUrl() const { return m_capturedUrl; }

    void setCapturedUrl(const QString& url);

    static QUrl homePageUrl();
    // The script the local pages read: language name and background.
    static QString scriptFilePath();
    static QByteArray languageScript(const QString& langName);

    // Static, so all browser instances share this one map and a change made through one shows in
    // the others.
    static QMap<QString, QString> languagePages;

signals:
    void downloadCapturedUrl(QString url);
    void downloadPageUrl(QString url);

public slots:
    void on_langChanged(OxLang* lang);
    void lineEditReturnPressed();
    void slotAboutToShowBackMenu();
    void slotAboutToShowForwardMenu();
    // Takes the action itself, the argument QMenu::triggered passes, so one slot can serve a whole
    // menu whose entries change.
    void slotOpenActionUrl(QAction* action);
    void slotGoHomePage();
    void slotUrlChanged(const QUrl& url);
    void slotDownloadUrl(const QString& url);
    void slotDownloadButtonClicked();
    void favoriteSelected(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupToolBar();
    QAction* addToolAction(const char* objectName, const char* iconName);
    void retranslate();
    static void initLanguagePages();

    // The null defaults give each pointer a defined value before the constructor body runs.
    QFrame* m_toolbarFrame = nullptr;
    BrowserToolBar* m_toolBar = nullptr;
    ToolbarFavorite* m_favorite = nullptr;
    OxBrowserStatusBar* m_statusBar = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QAction* m_stop = nullptr;
    QAction* m_refresh = nullptr;
    QAction* m_download = nullptr;
    QAction* m_home = nullptr;
    QMenu* m_backMenu = nullptr;
    QMenu* m_forwardMenu = nullptr;
    WebView* m_webView = nullptr;
    urlLineEdit* m_urlLineEdit = nullptr;
    QCompleter* m_completer = nullptr;
    HistoryManager* m_historyManager = nullptr;
    // A list, because one mapper ties a single tool-bar action to a single page action; each has
    // its own updateCurrent() to call when the page changes.
    QList<WebActionMapper*> m_actionMappers;
    QString m_capturedUrl;
};
