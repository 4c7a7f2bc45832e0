/*
 * Shows the program's local feed page in a web view and ties it to the category bar, the search
 * bar and the download tasks. A category click or a search sets m_feedType or m_search and empties
 * the other; loadHtml turns them, with skin and language, into the page's address. Each new
 * document of our own is given the script objects, and the shared tasks manager's signals then
 * enable the menu actions. Refresh, a changed proxy and a changed skin reload the page with the
 * category or search last set.
 */
#include "XFeedDialog.h"
#include "FeedLog.h"
#include "ui_XFeedDialog.h"

#include "MenuToolbar.h"
#include "Ox.h"
#include "OxLang.h"
#include "OxSkin.h"
#include "OxWidgetHelper.h"
#include "ProxySettings.h"
#include "SearchBar.h"
#include "XJsTaskItem.h"
#include "XJsTasksManager.h"
#include "XPref_Network.h"
#include "XWebPage.h"
#include "XWebView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QUrl>
#include <QWebFrame>
#include <QWebSettings>

namespace {
// The key goes into the page address as its type; the text is the untranslated source, looked up
// again whenever the language changes.
struct FeedCategory
{
    const char* key;
    const char* text;
};

// The order matters: the bar reports a click as an index, and m_feedTypes is filled in this order,
// so both must come from this one table.
const FeedCategory FeedCategories[] = {
    {"most_recent", QT_TRANSLATE_NOOP("web_feed_tabPage", "Recent Videos")},
    {"most_viewed", QT_TRANSLATE_NOOP("web_feed_tabPage", "Most Viewed")},
    {"top_rated", QT_TRANSLATE_NOOP("web_feed_tabPage", "Top Rated")},
    {"recently_featured", QT_TRANSLATE_NOOP("web_feed_tabPage", "Rising Videos")},
    {"watch_on_mobile", QT_TRANSLATE_NOOP("web_feed_tabPage", "Watch on Mobile")},
    {"most_discussed", QT_TRANSLATE_NOOP("web_feed_tabPage", "Most Discussed")},
    {"top_favorites", QT_TRANSLATE_NOOP("web_feed_tabPage", "Top Favorited")},
    {"most_linked", QT_TRANSLATE_NOOP("web_feed_tabPage", "Spotlight Videos")},
    {"most_responded", QT_TRANSLATE_NOOP("web_feed_tabPage", "Most Responded")},
};

const char* const NativeSkin = "native";
const int DefaultFontPixelSize = 12;

QString currentSkinName()
{
    // A skin is named after its folder, so a folder ending in "skins/blue" gives "blue"; without a
    // current skin the name is empty.
    const OxSkin* skin = OxSkin::current();
    return skin ? QDir(skin->dir()).dirName() : QString();
}
}

XFeedDialog::XFeedDialog(QWidget* parent, Qt::WindowFlags flags)
    : OxDialog(parent, flags)
    , ui(new Ui::XFeedDialog)
{
    ui->setupUi(this);

    ui->feedWebView->setAcceptDrops(false);
    setMouseTracking(true);
    // Read before sizing is switched on, so that the value set again below is the form's own
    // whatever that call does to it.
    const QSize formMinimum = minimumSize();
    setSizingEnabled(true);
    // Resizable, but never below the size the page and both bars need.
    setMinimumSize(formMinimum);
    setSizeGripEnabled(true);
    setTitle();

    m_taskItem = new XJsTaskItem(this);
    m_tasksManager = XJsTasksManager::instance(this);

    ui->feedWebView->installEventFilter(this);

    // The program turns image loading off for its hidden views; the feed
    // list needs its thumbnails. Our own local page reads the feed data
    // from the web, which a local page may do only when allowed.
    if (QWebPage* page = ui->feedWebView->page()) {
        page->settings()->setAttribute(QWebSettings::AutoLoadImages, true);
        page->settings()->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, true);
        // WebKit drops the added script objects with each new document and emits this signal
        // before the page's scripts run, so the objects have to be added afresh from here every
        // time.
        if (QWebFrame* frame = page->mainFrame())
            connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &XFeedDialog::initJsObject);
    }
    // The view shows our own pages only; a link or script that leaves them
    // opens in the desktop's browser.
    ui->feedWebView->webPage()->setMainFrameFilter([this](const QUrl& url) {
        if (isOwnPage(url, Ox::programDir()))
            return true;
        m_tasksManager->openUrl(url.toString(QUrl::FullyEncoded));
        return false;
    });

    connect(OxSkinItemModel::instance(), &OxSkinItemModel::skinChanged, this, &XFeedDialog::onSkinChanged);
    connect(this, &XFeedDialog::languageChanged, m_tasksManager, &XJsTasksManager::languageChanged);
    connect(XPref_Network::instance(), &XPref_Network::dataChanged, this, &XFeedDialog::proxyChange);

    initContextMenu();
    initFeedTypes();
}

XFeedDialog::~XFeedDialog()
{
    // The page's scripts may still call the shared manager while the view
    // goes (a cancelled feed request reports an empty list): nothing of it
    // may reach this half-destroyed dialog.
    disconnect(m_tasksManager, nullptr, this, nullptr);
    m_tasksManager->disconnectPages();
    // Deleted here rather than left to the base class, which deletes child widgets only after this
    // class's members are gone.
    delete ui->feedWebView;
    delete ui;
}

XWebView* XFeedDialog::feedView() const { return ui->feedWebView; }
SearchBar* XFeedDialog::searchBar() const { return ui->searchBar; }
MenuToolbar* XFeedDialog::menuToolbar() const { return ui->menuToolbar; }
QAction* XFeedDialog::playAction() const { return ui->actionPlayFeedVideo; }
QAction* XFeedDialog::downloadAction() const { return ui->actionDownloadFeedVideo; }
QAction* XFeedDialog::downloadAllAction() const { return ui->actionDownloadAll; }

void XFeedDialog::setTitle() { widgetHelper()->setAllWindowTitle(tr("YouTube Video Browser")); }

void XFeedDialog::initJsObject()
{
    QWebPage* page = ui->feedWebView->page();
    QWebFrame* frame = page ? page->mainFrame() : nullptr;
    if (!frame)
        return;
    // A new document: the old one's script handlers go with it.
    m_tasksManager->disconnectPages();
    // The bridge makes tasks: a page from anywhere else never gets it.
    if (!isOwnPage(frame->url(), Ox::programDir()))
        return;
    // The page's scripts reach the two objects by exactly these names, so renaming one here means
    // changing the pages as well.
    frame->addToJavaScriptWindowObject(QStringLiteral("taskItem"), m_taskItem);
    frame->addToJavaScriptWindowObject(QStringLiteral("tasksManager"), m_tasksManager);
}

void XFeedDialog::initContextMenu()
{
    m_contextMenu = new QMenu(this);
    m_contextMenu->addAction(ui->actionPlayFeedVideo);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(ui->actionDownloadFeedVideo);
    m_contextMenu->addAction(ui->actionDownloadAll);
    // Under this policy the view builds its menu from its own actions, which is why they are added
    // to it below; taking them from m_contextMenu brings its order and separator along.
    ui->feedWebView->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->feedWebView->addActions(m_contextMenu->actions());

    // Enabled once the page reports a selected entry.
    ui->actionPlayFeedVideo->setEnabled(false);
    ui->actionDownloadFeedVideo->setEnabled(false);
    connect(ui->actionPlayFeedVideo, &QAction::triggered, this, &XFeedDialog::onContextMenu_play);
    connect(ui->actionDownloadFeedVideo, &QAction::triggered, this, &XFeedDialog::onContextMenu_download);
    connect(ui->actionDownloadAll, &QAction::triggered, this, &XFeedDialog::onContextMenu_downloadAll);
    connect(m_tasksManager, &XJsTasksManager::feedSelected, this, &XFeedDialog::onSelectFeed);
    connect(m_tasksManager, &XJsTasksManager::feedListReset, this, &XFeedDialog::onFeedListReset);
}

void XFeedDialog::initFeedTypes()
{
    for (const FeedCategory& category : FeedCategories) {
        m_feedTypes.append(QLatin1String(category.key));
        ui->menuToolbar->addButton(QCoreApplication::translate("web_feed_tabPage", category.text));
    }
    connect(ui->menuToolbar, &MenuToolbar::buttonClicked, this, &XFeedDialog::onFeedChoosed);
    // Matches the bar's starting index of 0. Nothing is loaded yet; the first call of show() does
    // that.
    m_feedType = m_feedTypes.first();
    retranslateHeadPage();
    connect(ui->searchBar, &SearchBar::flush, this, &XFeedDialog::onFeedFlush);
    connect(ui->searchBar, &SearchBar::downloadAll, this, &XFeedDialog::onDownloadAll);
    connect(ui->searchBar, &SearchBar::search, this, &XFeedDialog::onFeedSearch);
}

void XFeedDialog::retranslateHeadPage()
{
    const char* context = "web_feed_headPage";
    const QStringList texts = {QCoreApplication::translate(context, "Refresh"),
                               QCoreApplication::translate(context, "Download All"),
                               QCoreApplication::translate(context, "Search")};
    const QStringList tips = {QCoreApplication::translate(context, "Refresh"),
                              QCoreApplication::translate(context, "Download All Videos")};
    ui->searchBar->setTexts(texts, tips);
}

void XFeedDialog::retranslateTabPage()
{
    QStringList texts;
    for (const FeedCategory& category : FeedCategories)
        texts.append(QCoreApplication::translate("web_feed_tabPage", category.text));
    // The list has one text per table entry, as many as initFeedTypes made buttons; the bar would
    // ignore any other length.
    ui->menuToolbar->setButtonTexts(texts);
}

// A non-empty feedType wins and the search is then left out. Skin "blue", type "top_rated" and
// language "en" give a page "feed_blue.html" with the query
// "type=top_rated&start-index=1&region=en&theme=blue"; the native skin uses "feed.html". Nothing
// is encoded here, so the search must arrive percent-encoded, or an "&" in it would begin a new
// parameter.
QString XFeedDialog::feedPageAddress(const QString& programDir, const QString& skin, const QString& feedType,
                                     const QString& encodedSearch, const QString& lang)
{
    // "file:///" then the folder without its leading slashes, so a Unix
    // folder does not end up as a host-less "////" address.
    QString dir = QDir::fromNativeSeparators(programDir);
    while (dir.startsWith(QLatin1Char('/')))
        dir.remove(0, 1);
    QString address = QStringLiteral("file:///") + dir;
    if (skin == QLatin1String(NativeSkin))
        address += QStringLiteral("/html/feed.html?");
    else
        address += QStringLiteral("/html/feed_") + skin + QStringLiteral(".html?");
    if (!feedType.isEmpty())
        address += QStringLiteral("type=") + feedType;
    else
        address += QStringLiteral("flag=2&search=") + encodedSearch;
    address += QStringLiteral("&start-index=1");
    address += QStringLiteral("&region=") + lang;
    address += QStringLiteral("&theme=") + skin;
    return address;
}

// Without force the page is loaded only when the skin differs from that of the last load.
// Category, search, language and proxy are not compared, so a caller that changed one of them must
// pass true.
void XFeedDialog::loadHtml(bool force)
{
    const QString lang = OxLangItemModel::instance()->currentLangName();
    const QString skin = currentSkinName();
    if (skin == m_skinName && !force)
        return;
    m_skinName = skin;
    const QString address = feedPageAddress(Ox::programDir(), skin, m_feedType, m_search, lang);
    qCDebug(lcFeeds) << "loadHtml:" << address;
    // Proxy and fonts are set before the load, so that the page's first requests already go
    // through the right proxy.
    applyProxy();
    applyFonts();
    // The search is encoded already, so the address is parsed as encoded text: "a&b" arrives as
    // "a%26b" and stays one value.
    ui->feedWebView->load(QUrl::fromEncoded(address.toUtf8()));
}

// NoProxy is given explicitly because a default-constructed QNetworkProxy would fall back on the
// application's proxy.
QNetworkProxy XFeedDialog::feedProxy(const QString& type, const QString& host, const QString& port,
                                     const QString& user, const QString& password)
{
    // The feed view goes direct unless a proxy is set.
    if (type.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return proxyFromSettings(type, host, port, user, password);
}

void XFeedDialog::applyProxy()
{
    QWebPage* page = ui->feedWebView->page();
    QNetworkAccessManager* manager = page ? page->networkAccessManager() : nullptr;
    if (!manager)
        return;
    const XPref_Network* prefs = XPref_Network::instance();
    manager->setProxy(feedProxy(prefs->proxyType(), prefs->proxyHost(), prefs->proxyPort(), prefs->proxyUser(),
                                prefs->proxyPassword()));
}

void XFeedDialog::applyFonts()
{
    QWebSettings* settings = ui->feedWebView->settings();
    const OxSkin* skin = OxSkin::current();
    if (skin) {
        const QString family = skin->currentFontFamily();
        // All generic families get the skin's font, so the page follows the skin whichever of them
        // its styles ask for. Without a skin the families stay as they are and only the size below
        // is set.
        for (auto which : {QWebSettings::StandardFont, QWebSettings::FixedFont, QWebSettings::SerifFont,
                           QWebSettings::SansSerifFont, QWebSettings::CursiveFont, QWebSettings::FantasyFont})
            settings->setFontFamily(which, family);
    }
    settings->setFontSize(QWebSettings::DefaultFontSize, fontPixelSize());
}

// Decides both whether the view may go to an address and whether a document is given the script
// objects, so a change here affects the two together.
bool XFeedDialog::isOwnPage(const QUrl& url, const QString& programDir)
{
    if (!url.isLocalFile() || programDir.isEmpty())
        return false;
    // The closing slash keeps a sibling folder such as "html_old" from matching.
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(programDir)) + QStringLiteral("/html/");
    // Cleaning resolves ".." before the comparison: "html/../other.html" becomes "other.html"
    // beside the folder and does not match.
    const QString file = QDir::cleanPath(url.toLocalFile());
    return file.startsWith(folder) && file.size() > folder.size();
}

// The pixel size is the second entry of the list: "14px" gives 14. A short list, a size of zero or
// below, and text that is no whole number, such as "1.5em", give 12. Only lower-case "px" is
// removed, so "14PX" gives 12 too.
int XFeedDialog::fontPixelSize(const QStringList& subLevels)
{
    if (subLevels.size() < 2)
        return DefaultFontPixelSize;
    QString text = subLevels.at(1).trimmed();
    text.remove(QStringLiteral("px"), Qt::CaseSensitive);
    bool ok = false;
    const int size = text.toInt(&ok, 10);
    return ok && size > 0 ? size : DefaultFontPixelSize;
}

int XFeedDialog::fontPixelSize() const
{
    const OxSkin* skin = OxSkin::current();
    return skin ? fontPixelSize(skin->fontSizeSubLevel(skin->fontSizeLevel())) : DefaultFontPixelSize;
}

void XFeedDialog::show(bool isShow)
{
    // The page is loaded on the first call even when isShow is false. Later calls find an address
    // in the view and keep the page as it stands.
    const QString current = ui->feedWebView->url().toString();
    if (current.isEmpty() || current.toLower() == QLatin1String("about:blank"))
        loadHtml(true);
    if (isShow) {
        // Only the minimized bit is cleared, so a window that was maximized before comes back
        // maximized.
        if (windowState() & Qt::WindowMinimized)
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        setVisible(true);
        // Opened again at start, it would stay behind the main window that
        // was shown first, while its button already says it is open.
        raise();
        activateWindow();
    } else {
        hide();
    }
}

void XFeedDialog::onSelectFeed(const QString& id, const QString& href)
{
    // Kept because the menu slots run later and are given no address of their own.
    m_selectedId = id;
    m_selectedHref = href;
    // An empty address means nothing is selected and turns both actions off. With an address, play
    // is on, and download is on only when the id is empty.
    if (href.isEmpty()) {
        ui->actionPlayFeedVideo->setEnabled(false);
        ui->actionDownloadFeedVideo->setEnabled(false);
        return;
    }
    ui->actionPlayFeedVideo->setEnabled(true);
    // An address that has a task already is not downloaded twice from here.
    ui->actionDownloadFeedVideo->setEnabled(id.isEmpty());
}

void XFeedDialog::onFeedListReset(int count) { ui->actionDownloadAll->setEnabled(count >= 1); }

void XFeedDialog::onContextMenu_play(bool) { m_tasksManager->openUrl(m_selectedHref); }

void XFeedDialog::onContextMenu_download(bool) { m_tasksManager->createTasks(QStringList{m_selectedHref}); }

// The dialog holds no list of the page's entries; it raises the manager's signal and leaves the
// work to whoever is connected.
void XFeedDialog::onContextMenu_downloadAll(bool) { emit m_tasksManager->notifyDownloadAll(); }

void XFeedDialog::onDownloadAll() { emit m_tasksManager->notifyDownloadAll(); }

void XFeedDialog::onFeedChoosed(int index)
{
    // The bounds are checked before any state changes, so a bad index leaves the shown feed alone.
    if (index < 0 || index >= m_feedTypes.size())
        return;
    m_feedType = m_feedTypes.at(index);
    m_search.clear();
    // The manager's start index goes back to 1 to agree with the "start-index=1" that
    // feedPageAddress writes.
    m_tasksManager->setFeedStartIndex(1);
    loadHtml(true);
}

void XFeedDialog::onFeedSearch(const QString& str)
{
    // Must be emptied: feedPageAddress prefers a type, and with one left the search would never
    // reach the address.
    m_feedType.clear();
    ui->menuToolbar->clearSelection();
    // "cats & dogs" becomes "cats%20%26%20dogs". The result is plain ASCII, so converting it from
    // Latin-1 loses nothing.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(str));
    qCDebug(lcFeeds) << "str=" << str << ", encoded: " << encoded;
    m_search = encoded;
    m_tasksManager->setFeedStartIndex(1);
    loadHtml(true);
}

void XFeedDialog::onFeedFlush() { loadHtml(true); }

// The reload is what puts the new settings to use, as loadHtml sets the proxy on the view's
// network manager first.
void XFeedDialog::proxyChange() { loadHtml(true); }

void XFeedDialog::onSkinChanged(OxSkin* skin)
{
    if (!skin)
        return;
    emit skinChanged(QDir(skin->dir()).dirName());
    loadHtml(true);
    ui->menuToolbar->updateStyles();
    ui->searchBar->updateLayout();
}

bool XFeedDialog::event(QEvent* e)
{
    // Emitted before the base class handles the event, so listeners hear of a close before it is
    // carried out. hide(), as show(false) calls it, sends no Close event and reports nothing here.
    if (e->type() == QEvent::Close)
        emit feedDialogHide(true);
    else if (e->type() == QEvent::Show)
        emit feedDialogHide(false);
    return OxDialog::event(e);
}

void XFeedDialog::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        setTitle();
        applyFonts();
        // Reaches the tasks manager through the connection made in the constructor; the page
        // itself is not reloaded here.
        emit languageChanged(OxLangItemModel::instance()->currentLangName());
    }
    OxDialog::changeEvent(e);
}

void XFeedDialog::retranslate()
{
    // Comes first because it puts the form's own texts back; the title and the bars' texts are set
    // in code and have to follow it.
    ui->retranslateUi(this);
    setTitle();
    retranslateTabPage();
    retranslateHeadPage();
    OxDialog::retranslate();
}
