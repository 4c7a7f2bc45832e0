/*
 * Puts a QMainWindow inside a separate top-level frame and makes the two act as one window. Close
 * and state events that reach the frame are sent on to the main window, whose answer to a close
 * goes back to the frame. initialize() builds the menus, and both the close event and the exit
 * command end in leave(), which hides the frame and stops the event loop. The constructor creates
 * the frame and the actions, so the menus are the part that may still be null when other methods
 * run.
 */
#include "OxMainWindow.h"

#include "OxApplication.h"
#include "OxLang.h"
#include "OxPref.h"
#include "OxSkin.h"
#include "OxWidgetHelper.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

OxWidgetFrame::OxWidgetFrame(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window)
{
    setObjectName(QStringLiteral("OxWidgetFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void OxWidgetFrame::setContent(OxMainWindow* content)
{
    m_content = content;
    layout()->addWidget(content);
}

void OxWidgetFrame::closeEvent(QCloseEvent* event)
{
    if (!m_content) {
        event->accept();
        return;
    }
    // The main window's closeEvent decides (it may ask first).
    QCloseEvent forwarded;
    // A close event starts out accepted; with that cleared here, the frame closes just when the
    // main window accepts.
    forwarded.setAccepted(false);
    QCoreApplication::sendEvent(m_content, &forwarded);
    event->setAccepted(forwarded.isAccepted());
}

void OxWidgetFrame::changeEvent(QEvent* event)
{
    // The main window watches its frame's state (minimized, maximized).
    if (event->type() == QEvent::WindowStateChange && m_content)
        QCoreApplication::sendEvent(m_content, event);
    QWidget::changeEvent(event);
}

OxMainWindow::OxMainWindow(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(nullptr)
{
    m_frame = new OxWidgetFrame(parent, flags);
    // The frame does not exist while the base class is built, so the window starts without a
    // parent and is moved into the frame afterwards. Qt::Widget takes away its window flag, which
    // makes it an embedded child.
    setParent(m_frame, Qt::Widget);
    m_frame->setContent(this);
    m_helper = new OxWidgetHelper(this);
    m_exitAction = new QAction(this);
    m_exitAction->setObjectName(QStringLiteral("actionOxExit"));
    m_exitAction->setMenuRole(QAction::QuitRole);
    connect(m_exitAction, &QAction::triggered, this, [this] { on_fileExit(); });
    m_aboutAction = new QAction(this);
    m_aboutAction->setObjectName(QStringLiteral("actionOxAbout"));
    m_aboutAction->setMenuRole(QAction::AboutRole);
    connect(m_aboutAction, &QAction::triggered, this, [this] { on_helpAbout(); });
}

OxMainWindow::~OxMainWindow()
{
    // The frame holds this window; let go of it before the frame goes.
    if (m_frame) {
        OxWidgetFrame* frame = m_frame;
        m_frame = nullptr;
        frame->hide();
        // A QWidget deletes its children, so without this the frame would delete this window
        // again.
        setParent(nullptr);
        delete frame;
    }
}

QWidget* OxMainWindow::widgetFrame() const { return m_frame; }

int OxMainWindow::initialize()
{
    m_frame->setWindowIcon(QApplication::windowIcon());
    m_helper->setAllWindowTitle(OxPref::instance()->product_name());
    // retranslate() titles the menus that exist, so it comes after the three steps that build
    // them. Each of those returns early when its menu is there, so a second call adds no
    // duplicates.
    buildSkinMenu();
    buildLanguageMenu();
    placeFrameworkActions();
    retranslate();
    return 0;
}

void OxMainWindow::placeFrameworkActions()
{
    if (m_helpMenu)
        return;
    QMenu* file = findChild<QMenu*>(QStringLiteral("menuFile"));
    if (!file) {
        file = new QMenu(this);
        file->setObjectName(QStringLiteral("menuFile"));
        // On an empty menu bar value(0) is null, and insertMenu() then appends.
        menuBar()->insertMenu(menuBar()->actions().value(0), file);
        file->setTitle(tr("&File"));
    }
    if (!file->isEmpty())
        file->addSeparator();
    file->addAction(m_exitAction);
    m_helpMenu = new QMenu(this);
    m_helpMenu->setObjectName(QStringLiteral("menuOxHelp"));
    m_helpMenu->addAction(m_aboutAction);
    menuBar()->addMenu(m_helpMenu);
}

// Unlike the skin menu, this one is not put on the menu bar here; addFrameworkActions() places it.
void OxMainWindow::buildLanguageMenu()
{
    if (m_langMenu)
        return;
    OxLangItemModel* langs = OxLangItemModel::instance();
    m_langMenu = new QMenu(this);
    m_langMenu->setObjectName(QStringLiteral("menuLanguage"));
    // The group is exclusive, so picking one language clears the mark of the one before.
    auto* group = new QActionGroup(m_langMenu);
    for (OxLang* lang : langs->langs()) {
        QAction* action = m_langMenu->addAction(lang->title());
        action->setCheckable(true);
        action->setChecked(lang == langs->currentLang());
        group->addAction(action);
        const QString name = lang->name();
        connect(action, &QAction::triggered, this, [name] { OxLangItemModel::instance()->setCurrentLang(name); });
    }
}

void OxMainWindow::addFrameworkActions(QMenu* menu)
{
    if (m_langMenu)
        menu->addMenu(m_langMenu);
    menu->addAction(m_aboutAction);
    menu->addSeparator();
    // The submenu has one menu action wherever it is placed, so showAllSkinMenu(false) hides it in
    // this menu too.
    if (m_skinMenu)
        menu->addMenu(m_skinMenu);
    menu->addSeparator();
    menu->addAction(m_exitAction);
}

void OxMainWindow::show(bool activate)
{
    QMainWindow::show();
    m_frame->show();
    if (activate) {
        m_frame->raise();
        m_frame->activateWindow();
    }
}

void OxMainWindow::showAllSkinMenu(bool show)
{
    // Kept for buildSkinMenu() as well, so the choice may be made before initialize().
    m_showSkinMenu = show;
    if (m_skinMenu)
        m_skinMenu->menuAction()->setVisible(show);
}

void OxMainWindow::buildSkinMenu()
{
    if (m_skinMenu)
        return;
    OxSkinItemModel* skins = OxSkinItemModel::instance();
    m_skinMenu = new QMenu(this);
    m_skinMenu->setObjectName(QStringLiteral("menuSkin"));
    auto* group = new QActionGroup(m_skinMenu);
    for (OxSkin* skin : skins->skins()) {
        QAction* action = m_skinMenu->addAction(skin->title());
        action->setCheckable(true);
        action->setChecked(skin == skins->currentSkin());
        group->addAction(action);
        const QString name = skin->name();
        connect(action, &QAction::triggered, this, [name] { OxSkinItemModel::instance()->setCurrentSkin(name); });
    }
    menuBar()->addMenu(m_skinMenu);
    m_skinMenu->menuAction()->setVisible(m_showSkinMenu);
}

bool OxMainWindow::event(QEvent* event) { return QMainWindow::event(event); }

void OxMainWindow::closeEvent(QCloseEvent* event)
{
    // OxWidgetFrame::closeEvent reads this answer back; a subclass that ignores the event instead
    // keeps the frame open.
    event->accept();
    leave();
}

void OxMainWindow::on_fileExit() { leave(); }

void OxMainWindow::leave()
{
    if (m_frame)
        m_frame->hide();
    QCoreApplication::quit();
}

QString OxMainWindow::aboutText() const
{
    OxPref* pref = OxPref::instance();
    // The names are escaped because the text is HTML. The three-argument arg() fills all places in
    // one pass, so a "%2" within a product name stays as it is.
    return tr("<b>%1</b> %2<br>%3").arg(pref->product_name().toHtmlEscaped(), QCoreApplication::applicationVersion(),
                                        pref->company_title().toHtmlEscaped());
}

void OxMainWindow::on_helpAbout()
{
    QMessageBox box(QMessageBox::NoIcon, tr("About %1").arg(OxPref::instance()->product_name()), aboutText(),
                    QMessageBox::Ok, m_frame);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setIconPixmap(QApplication::windowIcon().pixmap(48, 48));
    box.exec();
}

void OxMainWindow::retranslate()
{
    // A language change can arrive before initialize(), when there are no menus yet.
    if (m_skinMenu)
        m_skinMenu->setTitle(tr("S&kin"));
    if (m_langMenu)
        m_langMenu->setTitle(tr("&Language"));
    if (m_helpMenu)
        m_helpMenu->setTitle(tr("&Help"));
    m_exitAction->setText(tr("E&xit"));
    m_aboutAction->setText(tr("&About %1...").arg(OxPref::instance()->product_name()));
}

void OxMainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}
