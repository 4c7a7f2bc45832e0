#pragma once

#include <QMainWindow>
#include <QPointer>

class OxMainWindow;
class OxWidgetHelper;
class QMenu;

// The real top-level window of a framework main window: a frame that holds
// the QMainWindow as its only child. Closing the frame asks the main window
// (its closeEvent decides).
class OxWidgetFrame : public QWidget
{
    Q_OBJECT
public:
    explicit OxWidgetFrame(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void setContent(OxMainWindow* content);
    OxMainWindow* content() const { return m_content; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<OxMainWindow> m_content;
};

class OxMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit OxMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~OxMainWindow() override;

    // The window the desktop sees.
    QWidget* widgetFrame() const;
    OxWidgetHelper* widgetHelper() const { return m_helper; }

    // Title, icon and the framework's skin menu; 0 on success.
    int initialize();
    // Shows the frame; with activate it also comes to the front.
    void show(bool activate = true);
    // Whether the skin menu lists every skin (otherwise it is left out).
    void showAllSkinMenu(bool show);
    bool skinMenuShown() const { return m_showSkinMenu; }

    // The update check has no server; the choices are only kept.
    void setAutoCheckUpdate(bool on) { m_autoCheckUpdate = on; }
    bool autoCheckUpdate() const { return m_autoCheckUpdate; }
    void setAutoCheckUpdateInterval(int days) { m_autoCheckUpdateDays = days; }
    int autoCheckUpdateInterval() const { return m_autoCheckUpdateDays; }

    bool event(QEvent* event) override;

    // The framework's own commands. The exit command reaches on_fileExit
    // and the About command on_helpAbout; initialize() puts them into the
    // menu bar (Exit at the end of the menu "menuFile", About in a Help
    // menu of its own).
    QAction* exitAction() const { return m_exitAction; }
    QAction* aboutAction() const { return m_aboutAction; }
    QMenu* skinMenu() const { return m_skinMenu; }
    QMenu* languageMenu() const { return m_langMenu; }
    // Appends the framework's commands to a tray menu: language and
    // About, separator, skins (when shown), separator, Exit.
    void addFrameworkActions(QMenu* menu);

public slots:
    // Ends the event loop (callers ask their questions first).
    virtual void on_fileExit();
    // The modal About box.
    virtual void on_helpAbout();
    // Sets translated texts again after a language change.
    virtual void retranslate();

protected:
    // Accepts the close, hides the frame and ends the event loop.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    QString aboutText() const;

private:
    void buildSkinMenu();
    void buildLanguageMenu();
    void placeFrameworkActions();
    void leave();

    QPointer<OxWidgetFrame> m_frame;
    OxWidgetHelper* m_helper = nullptr;
    QMenu* m_skinMenu = nullptr;
    QMenu* m_langMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_exitAction = nullptr;
    QAction* m_aboutAction = nullptr;
    bool m_showSkinMenu = true;
    bool m_autoCheckUpdate = false;
    int m_autoCheckUpdateDays = 1;
};
