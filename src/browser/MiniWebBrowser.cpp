/*
 * Builds a small browser widget from a toolbar with an address field, a web view and a status bar,
 * and connects them. Typed addresses, favorites and the home button all end in a load on the view,
 * and the view's urlChanged signal then clears the captured address and disables the download
 * button until setCapturedUrl() is called. Downloads are not done here: they leave as a signal
 * carrying either the captured address or a page address. A change of language rewrites a small
 * script next to the local pages and reloads the page if it is a local one.
 */
#include "MiniWebBrowser.h"

#include "Ox.h"
#include "OxIcon.h"

#include "BrowserLayout.h"
#include "EditionFlags.h"
#include "HistoryManager.h"
#include "MiniBrowserNetworkAccessManager.h"
#include "OwnFiles.h"
#include "OxBrowserStatusBar.h"
#include "OxLang.h"
#include "ToolbarFavorite.h"
#include "WebActionMapper.h"
#include "WebPage.h"
#include "WebView.h"
#include "urlLineEdit.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QWebHistory>
#include <QWebSettings>

// Shared by all instances: maps a language name to the base name of a picture, which
// languageScript() turns into a file name.
QMap<QString, QString> MiniWebBrowser::languagePages;

// Left empty so that the toolbar draws no panel of its own. The buttons are child widgets and
// still paint themselves.
void BrowserToolBar::paintEvent(QPaintEvent*)
{
}

MiniWebBrowser::MiniWebBrowser(QWidget* parent)
    : QWidget(parent)
{
    m_toolbarFrame = new QFrame(this);
    m_toolbarFrame->setObjectName(QStringLiteral("toolbarWrapFrame"));
    auto* toolbarLayout = new QHBoxLayout(m_toolbarFrame);
    toolbarLayout->setObjectName(QStringLiteral("horizontalLayout_toolbar"));
    toolbarLayout->setContentsMargins(0, 0, 0, 0);
    m_toolBar = new BrowserToolBar(m_toolbarFrame);
    toolbarLayout->addWidget(m_toolBar);

    // The view has to exist before setupToolBar(), which connects the stop and refresh actions to
    // it and hands it to the address field.
    m_webView = new WebView(this);
    m_webView->applyBrowserSettings();
    connect(m_webView, &WebView::on_download_video, this, &MiniWebBrowser::slotDownloadUrl);
    connect(m_webView, &QWebView::urlChanged, this, &MiniWebBrowser::slotUrlChanged);
    WebView::setupWebStorage();

    setupToolBar();

    auto* completionModel = new HistoryCompletionModel(this);
    m_historyManager = new HistoryManager;
    // The completer reads the filter model, so an address visited many times is offered once in
    // each of its two forms.
    completionModel->setSourceModel(m_historyManager->historyFilterModel());
    m_completer = new QCompleter(completionModel, this);
    m_urlLineEdit->lineEdit()->setCompleter(m_completer);
    connect(m_urlLineEdit->lineEdit(), &QLineEdit::returnPressed, this, &MiniWebBrowser::lineEditReturnPressed);

    auto* backMapper = new WebActionMapper(m_back, QWebPage::Back, this);
    auto* forwardMapper = new WebActionMapper(m_forward, QWebPage::Forward, this);
    m_actionMappers << backMapper << forwardMapper;
    for (WebActionMapper* mapper : qAsConst(m_actionMappers))
        mapper->addChild(m_webView->page()->action(mapper->webAction()));

    m_toolBar->addWidget(m_urlLineEdit);

    // The favorites box is created in either case, because the connection below and
    // favoriteSelected() use it. It joins the toolbar only when all sites are allowed and is
    // hidden otherwise.
    m_favorite = new ToolbarFavorite(m_toolBar);
    if (EditionFlags::allSites()) {
        m_toolBar->addWidget(m_favorite);
        m_favorite->comboBox()->setMinimumContentsLength(255);
    } else {
        m_favorite->comboBox()->hide();
        m_favorite->hide();
    }
    // QComboBox::activated has an int and a string overload in Qt 5, so the wanted one has to be
    // named.
    connect(m_favorite->comboBox(), QOverload<int>::of(&QComboBox::activated), this,
            &MiniWebBrowser::favoriteSelected);

    m_statusBar = new OxBrowserStatusBar(this);
    connect(m_webView, &QWebView::loadStarted, m_statusBar, &OxBrowserStatusBar::on_loadStart);
    connect(m_webView, &QWebView::loadProgress, m_statusBar, &OxBrowserStatusBar::on_loadProgress);
    connect(m_webView, &QWebView::loadFinished, m_statusBar, &OxBrowserStatusBar::on_loadFinished);
    connect(m_webView, &QWebView::statusBarMessage, m_statusBar, &OxBrowserStatusBar::on_statusBarMessage);
    connect(m_webView->page(), &QWebPage::linkHovered, m_statusBar, &OxBrowserStatusBar::on_linkHovered);

    auto* layout = new BrowserLayout(nullptr, 0);
    layout->addWidget(m_toolbarFrame, BrowserLayout::North);
    layout->addWidget(m_webView, BrowserLayout::Center);
    // The status bar is not part of the layout and starts hidden; its slots receive the view's
    // loading signals all the same.
    m_statusBar->hide();
    setLayout(layout);

    for (WebActionMapper* mapper : qAsConst(m_actionMappers))
        mapper->updateCurrent(m_webView->page());

    // Set before the home page is loaded, so that the very first request already goes through this
    // manager.
    m_webView->page()->setNetworkAccessManager(MiniBrowserNetworkAccessManager::instance());
    slotGoHomePage();
    initLanguagePages();
    connect(OxLangItemModel::instance(), &OxLangItemModel::langChanged, this, &MiniWebBrowser::on_langChanged);
    setMouseTracking(true);
}

QAction* MiniWebBrowser::addToolAction(const char* objectName, const char* iconName)
{
    auto* action = new QAction(this);
    action->setIcon(OxIcon::themed(QLatin1String(iconName)));
    action->setIconVisibleInMenu(false);
    m_toolBar->addAction(action);
    // The toolbar creates the button while adding the action, so it can be looked up and named
    // only afterwards. The name is set on the button, not on the action.
    if (QWidget* button = m_toolBar->widgetForAction(action))
        button->setObjectName(QLatin1String(objectName));
    return action;
}

void MiniWebBrowser::setupToolBar()
{
    m_back = addToolAction("nv_historyBack", "go-previous");
    m_back->setShortcuts(QKeySequence::Back);
    m_backMenu = new QMenu(this);
    m_back->setMenu(m_backMenu);
    // Both history menus are filled when they are about to open, so they show the view's history
    // as it is at that moment.
    connect(m_backMenu, &QMenu::aboutToShow, this, &MiniWebBrowser::slotAboutToShowBackMenu);
    connect(m_backMenu, &QMenu::triggered, this, &MiniWebBrowser::slotOpenActionUrl);

    m_forward = addToolAction("nv_historyForward", "go-next");
    m_forward->setShortcuts(QKeySequence::Forward);
    m_forwardMenu = new QMenu(this);
    m_forward->setMenu(m_forwardMenu);
    connect(m_forwardMenu, &QMenu::aboutToShow, this, &MiniWebBrowser::slotAboutToShowForwardMenu);
    connect(m_forwardMenu, &QMenu::triggered, this, &MiniWebBrowser::slotOpenActionUrl);
    for (QAction* action : {m_back, m_forward}) {
        // In this mode the button itself triggers the action, and the small arrow beside it opens
        // the menu.
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
    }

    m_stop = addToolAction("nv_stop", "process-stop");
    connect(m_stop, &QAction::triggered, m_webView, &QWebView::stop);

    m_refresh = addToolAction("nv_freshPage", "view-refresh");
    m_refresh->setShortcuts(QKeySequence::Refresh);
    connect(m_refresh, &QAction::triggered, m_webView, &QWebView::reload);

    m_download = addToolAction("nv_download", "go-down");
    connect(m_download, &QAction::triggered, this, &MiniWebBrowser::slotDownloadButtonClicked);
    // There is nothing to download yet; setCapturedUrl() enables the action.
    m_download->setEnabled(false);

    m_home = addToolAction("nv_home", "go-home");
    connect(m_home, &QAction::triggered, this, &MiniWebBrowser::slotGoHomePage);

    // Called after the last action is created, because it sets texts on all six of them.
    retranslate();
    m_toolBar->setIconSize(QSize(28, 28));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setFloatable(true);
    // The button the browser is there for says what it does.
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_download)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_urlLineEdit = new urlLineEdit(m_toolBar);
    m_urlLineEdit->setWebView(m_webView);
    // The address takes the bar's free width.
    m_urlLineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MiniWebBrowser::retranslate()
{
    m_back->setToolTip(tr("Back"));
    m_forward->setToolTip(tr("Forward"));
    m_stop->setToolTip(tr("Stop"));
    m_refresh->setToolTip(tr("Refresh"));
    m_download->setToolTip(tr("Download"));
    m_download->setText(tr("Download"));
    m_home->setToolTip(tr("Homepage"));
}

void MiniWebBrowser::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends this event when a translator is installed or removed, and the texts set from code
    // have to be fetched again then.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Clearing first makes repeated calls harmless, as every new browser widget fills the same shared
// map.
void MiniWebBrowser::initLanguagePages()
{
    languagePages.clear();
    languagePages.insert(QStringLiteral("en_US"), QStringLiteral("online_en"));
    languagePages.insert(QStringLiteral("de"), QStringLiteral("online_gm"));
    languagePages.insert(QStringLiteral("es"), QStringLiteral("online_es"));
    languagePages.insert(QStringLiteral("fr"), QStringLiteral("online_fr"));
    languagePages.insert(QStringLiteral("it"), QStringLiteral("online_it"));
    languagePages.insert(QStringLiteral("ja"), QStringLiteral("online_jp"));
    languagePages.insert(QStringLiteral("zh_CN"), QStringLiteral("online_cn"));
    languagePages.insert(QStringLiteral("zh_TW"), QStringLiteral("online_tw"));
}

QUrl MiniWebBrowser::homePageUrl()
{
    const QString page = EditionFlags::allSites() ? QStringLiteral("/html/index.html")
                                                  : QStringLiteral("/html/youtube.html");
    // An absolute path here already starts with its own slash.
    return QUrl::fromLocalFile(Ox::programDir() + page);
}

void MiniWebBrowser::slotGoHomePage()
{
    m_webView->load(homePageUrl());
}

void MiniWebBrowser::lineEditReturnPressed()
{
    // Works only when called through a signal, since sender() is null otherwise and the call then
    // does nothing.
    auto* lineEdit = qobject_cast<QLineEdit*>(sender());
    if (!lineEdit)
        return;
    QString text = lineEdit->text();
    // A bare address is a web address; one that names its scheme keeps it
    // ("https://..." must not become "http://https://...").
    static const QRegularExpression schemePrefix(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!schemePrefix.match(text).hasMatch())
        text.prepend(QLatin1String("http://"));
    m_webView->loadUrl(QUrl(text, QUrl::TolerantMode));
    // Moves the keyboard from the address field to the page, so keys such as the arrows scroll it.
    m_webView->setFocus();
}

void MiniWebBrowser::favoriteSelected(int index)
{
    const QString address = m_favorite->comboBox()->itemData(index, Qt::UserRole).toString();
    m_webView->loadUrl(QUrl(address));
}

// A captured address belongs to the page it was found on, so it is dropped as soon as the view's
// address changes.
void MiniWebBrowser::slotUrlChanged(const QUrl&)
{
    m_download->setEnabled(false);
    m_capturedUrl.clear();
}

void MiniWebBrowser::setCapturedUrl(const QString& url)
{
    m_capturedUrl = url;
    m_download->setEnabled(true);
}

void MiniWebBrowser::slotDownloadButtonClicked()
{
    // The captured address is preferred. If it is empty, the address of the current page is sent
    // through the other signal.
    if (!m_capturedUrl.isEmpty())
        emit downloadCapturedUrl(m_capturedUrl);
    else
        emit downloadPageUrl(m_webView->url().toString());
}

void MiniWebBrowser::slotDownloadUrl(const QString& url)
{
    // The captured address stands in only when the request is for the page being shown. A request
    // for another address goes out unchanged.
    if (url == m_webView->url().toString() && !m_capturedUrl.isEmpty())
        emit downloadCapturedUrl(m_capturedUrl);
    else
        emit downloadPageUrl(url);
}

void MiniWebBrowser::slotAboutToShowBackMenu()
{
    m_backMenu->clear();
    QWebHistory* history = m_webView->history();
    const QList<QWebHistoryItem> items = history->backItems(history->count());
    // backItems() lists the oldest page first, so the loop runs backwards to put the nearest page
    // on top. The data is the number of steps back as a negative number: three pages get -1, -2
    // and -3.
    for (int i = items.count() - 1; i >= 0; --i) {
        const QWebHistoryItem& item = items.at(i);
        QAction* action = m_backMenu->addAction(WebView::icon(item.url()), item.title());
        action->setData(-1 * (items.count() - i));
    }
}

void MiniWebBrowser::slotAboutToShowForwardMenu()
{
    m_forwardMenu->clear();
    QWebHistory* history = m_webView->history();
    const int historyCount = history->count();
    const QList<QWebHistoryItem> items = history->forwardItems(historyCount);
    for (int i = 0; i < items.count(); ++i) {
        const QWebHistoryItem& item = items.at(i);
        QAction* action = m_forwardMenu->addAction(WebView::icon(item.url()), item.title());
        // Stores the history count minus the position, which is always positive and so cannot be
        // confused with a back entry. With a count of 5, the first two forward pages get 5 and 4.
        action->setData(historyCount - i);
    }
}

void MiniWebBrowser::slotOpenActionUrl(QAction* action)
{
    const int offset = action->data().toInt();
    QWebHistory* history = m_webView->history();
    // The lists can be shorter than when the menu was built.
    if (offset < 0) {
        // Asking for the nearest n pages back puts the one n steps away first in the list. For -2
        // that is the first of two.
        const QList<QWebHistoryItem> items = history->backItems(-1 * offset);
        if (!items.isEmpty())
            history->goToItem(items.first());
    } else if (offset > 0) {
        // Turns the stored number back into a position: with a count of 5 and data 4, two forward
        // pages are requested and the last of them is the one chosen.
        const QList<QWebHistoryItem> items = history->forwardItems(history->count() - offset + 1);
        if (!items.isEmpty())
            history->goToItem(items.last());
    }
}

QString MiniWebBrowser::scriptFilePath()
{
    return Ox::programDir() + QLatin1String("/html/Ke.js");
}

QByteArray MiniWebBrowser::languageScript(const QString& langName)
{
    QString edition;
    // The download-only edition is tested first and wins over the audio one. For "de" it gives
    // curLangName 'de' and curbgpath 'online_gm_downloader.png'; with neither edition the picture
    // is 'online_gm.png'.
    if (EditionFlags::downloadOnly())
        edition = QStringLiteral("_downloader");
    else if (EditionFlags::profileFamily() == EditionFlags::Audio)
        edition = QStringLiteral("_mp3");
    const QString page = languagePages.value(langName);
    return (QLatin1String("var curLangName='") + langName + QLatin1String("';") + QLatin1String("var curbgpath='")
            + page + edition + QLatin1String(".png';"))
        .toUtf8();
}

void MiniWebBrowser::on_langChanged(OxLang* lang)
{
    if (!lang)
        return;
    // Replaces a link at the name instead of writing through it.
    WholeFileWriter file(scriptFilePath());
    // The owner may read and write the script, everyone else may only read it. If it cannot be
    // opened, the page is left as it is.
    if (!file.open(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
        return;
    file.write(languageScript(lang->name()));
    // Reloading makes sense only once the new script is in place, so a failed commit ends here.
    if (!file.commit())
        return;
    const QString current = m_webView->url().toString();
    // Only a local page or an empty view is reloaded. A web site the user has open stays untouched
    // by a change of language.
    if (current.isEmpty() || current.startsWith(QLatin1String("file:")))
        m_webView->reload();
}
