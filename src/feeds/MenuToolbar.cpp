/*
 * Keeps two parallel lists, one button and one menu action per category, so that one index names
 * the same category in both. A layout pass hides the buttons that do not fit and rebuilds the menu
 * from that hidden tail. A click on a button or a menu entry sets the current index, moves the
 * highlight and emits buttonClicked. Changes of text or style post an event for the layout pass
 * instead of running it on the spot; resizing runs it directly.
 */
#include "MenuToolbar.h"
#include "ui_MenuToolbar.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPushButton>

namespace {
// %1 is the text colour at rest, %2 the one while the button is held down.
const char* const ButtonStyle = "QPushButton{color:%1;} QPushButton:pressed{color: %2;}";
const char* const MoreText = ">>";
}

MenuToolbar::MenuToolbar(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::MenuToolbar)
    , m_colors({QStringLiteral("black"), QStringLiteral("black")})
    , m_selectedTextColor(QStringLiteral("blue"))
{
    ui->setupUi(this);
    m_moreButton = new QPushButton(ui->layoutWidget);
    m_moreButton->setObjectName(QStringLiteral("MoreButton"));
    m_moreButton->setFocusPolicy(Qt::NoFocus);
    m_moreButton->setProperty("selected", false);
    m_moreButton->setText(QLatin1String(MoreText));
    // Goes in at position 0; addButton inserts each category at the count so far, so the more
    // button is pushed along and stays behind them all.
    ui->horizontalLayout->insertWidget(0, m_moreButton);
    m_moreButton->hide();
    m_firstHiddenIndex = -1;
    m_moreMenu = new QMenu(this);
    connect(m_moreButton, &QPushButton::clicked, this, &MenuToolbar::onMoreButtonClick);
    m_selectedButton = nullptr;
    m_currentIndex = 0;
}

MenuToolbar::~MenuToolbar() { delete ui; }

void MenuToolbar::addButton(const QString& text)
{
    auto* button = new QPushButton(ui->layoutWidget);
    button->setObjectName(text);
    button->setText(text);
    button->setProperty("selected", false);
    button->setFocusPolicy(Qt::NoFocus);
    ui->horizontalLayout->insertWidget(m_buttons.size(), button);
    connect(button, &QPushButton::clicked, this, &MenuToolbar::onButtonClick);
    m_buttons.append(button);

    auto* action = new QAction(this);
    action->setObjectName(QStringLiteral("action_") + text);
    action->setIconVisibleInMenu(false);
    action->setText(text);
    connect(action, &QAction::triggered, this, &MenuToolbar::onMenuItemClick);
    m_actions.append(action);
}

void MenuToolbar::setButtonTexts(const QStringList& texts)
{
    if (texts.isEmpty() || texts.size() != m_buttons.size() || texts.size() != m_actions.size())
        return;
    for (int i = 0; i < texts.size(); ++i) {
        m_buttons.at(i)->setText(texts.at(i));
        m_actions.at(i)->setText(texts.at(i));
    }
    updateMoreButtonText(true);
}

void MenuToolbar::clearSelection()
{
    // With -1 doLayout returns before it selects anything, so a later pass does not bring the
    // highlight back.
    m_currentIndex = -1;
    setSelectedButton(nullptr);
}

void MenuToolbar::updateStyles()
{
    postLayout();
    for (QPushButton* button : qAsConst(m_buttons)) {
        if (button != m_selectedButton)
            button->setStyleSheet(normalStyle());
    }
    // The selected button may be the more button, which is not in m_buttons, so the loop above
    // cannot cover it.
    if (m_selectedButton)
        m_selectedButton->setStyleSheet(selectedStyle());
}

void MenuToolbar::setTextColor(const QString& color)
{
    if (!m_colors.isEmpty())
        m_colors[0] = color;
}

void MenuToolbar::setPressedTextColor(const QString& color)
{
    if (m_colors.size() > 1)
        m_colors[1] = color;
}

QString MenuToolbar::normalStyle() const
{
    return QString::fromLatin1(ButtonStyle).arg(m_colors.value(0), m_colors.value(1));
}

QString MenuToolbar::selectedStyle() const
{
    return QString::fromLatin1(ButtonStyle).arg(m_selectedTextColor, m_colors.value(1));
}

void MenuToolbar::setSelectedButton(QPushButton* button)
{
    // Layout passes often select what is selected already. New colours therefore do not arrive
    // through here; updateStyles applies them.
    if (button == m_selectedButton)
        return;
    if (m_selectedButton)
        m_selectedButton->setStyleSheet(normalStyle());
    if (button)
        button->setStyleSheet(selectedStyle());
    m_selectedButton = button;
}

void MenuToolbar::doLayout()
{
    // Space is kept for the more button. With a bar of 600 and a more button of 40 the limit is
    // 534: a button at x 480 stays when 54 wide (last pixel 533) and is hidden when 55 wide.
    const int limit = width() - m_moreButton->width() - 26;
    m_firstHiddenIndex = -1;
    // Every button takes its place in the row before the widths are read.
    for (QPushButton* button : qAsConst(m_buttons))
        button->show();
    // Forces the row to be laid out now; otherwise geometry() below could still hold the values
    // from before the buttons were shown.
    ui->horizontalLayout->activate();
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton* button = m_buttons.at(i);
        const QRect r = button->geometry();
        if (r.x() + r.width() - 1 >= limit) {
            button->hide();
            m_firstHiddenIndex = i;
            break;
        }
    }

    if (m_firstHiddenIndex < 0) {
        m_moreButton->hide();
    } else {
        // The loop above stopped at the first button that did not fit, so those after it are still
        // shown.
        int k = m_firstHiddenIndex;
        for (int i = k + 1; i < m_buttons.size(); ++i)
            m_buttons.at(i)->hide();
        // False is essential here: true would post another layout event, and each pass would cause
        // the next without end.
        updateMoreButtonText(false);
        // A hidden widget keeps its last geometry, which gives the more button its place.
        m_moreButton->move(m_buttons.at(k)->geometry().topLeft());
        // The more button must stay inside the bar: give up one more button.
        if (m_moreButton->x() + m_moreButton->width() >= width() && k > 0) {
            --k;
            m_firstHiddenIndex = k;
            m_buttons.at(k)->hide();
            m_moreButton->move(m_buttons.at(k)->geometry().topLeft());
            updateMoreButtonText(false);
        }
        m_moreButton->show();
        m_moreMenu->clear();
        for (int i = m_firstHiddenIndex; i < m_actions.size(); ++i)
            m_moreMenu->addAction(m_actions.at(i));
    }

    if (m_currentIndex < 0)
        return;
    // With the first hidden index 6, current category 7 highlights the more button and category 3
    // its own button.
    if (m_firstHiddenIndex >= 0 && m_firstHiddenIndex <= m_currentIndex)
        setSelectedButton(m_moreButton);
    else if (m_currentIndex < m_buttons.size())
        setSelectedButton(m_buttons.at(m_currentIndex));
}

void MenuToolbar::updateMoreButtonText(bool postLayoutPass)
{
    // The current name is added only when its button is hidden: with the first hidden index 6,
    // category 3 gives ">>" and category 7 gives its name followed by ">>".
    if (m_currentIndex < 0 || m_currentIndex < m_firstHiddenIndex || m_currentIndex >= m_buttons.size()
        || m_firstHiddenIndex < 0)
        m_moreButton->setText(QLatin1String(MoreText));
    else
        m_moreButton->setText(m_buttons.at(m_currentIndex)->text() + QLatin1Char(' ') + QLatin1String(MoreText));
    if (postLayoutPass)
        postLayout();
}

void MenuToolbar::postLayout()
{
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(LayoutEventType)));
}

bool MenuToolbar::event(QEvent* event)
{
    if (event->type() == LayoutEventType) {
        doLayout();
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void MenuToolbar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    static bool firstPaint = true;
    if (firstPaint) {
        firstPaint = false;
        doLayout();
    }
}

void MenuToolbar::resizeEvent(QResizeEvent*) { doLayout(); }

void MenuToolbar::onButtonClick()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    const int i = m_buttons.indexOf(button);
    if (!button || i < 0)
        return;
    m_currentIndex = i;
    setSelectedButton(button);
    updateMoreButtonText(true);
    emit buttonClicked(i);
}

void MenuToolbar::onMenuItemClick()
{
    auto* action = qobject_cast<QAction*>(sender());
    const int i = m_actions.indexOf(action);
    if (!action || i < 0)
        return;
    m_currentIndex = i;
    // Menu entries stand for hidden buttons, so the more button carries the highlight; its longer
    // text then needs a new layout pass.
    setSelectedButton(m_moreButton);
    updateMoreButtonText(true);
    emit buttonClicked(i);
}

void MenuToolbar::onMoreButtonClick()
{
    const QPoint topLeft = m_moreButton->mapToGlobal(QPoint(0, 0));
    // Opens upwards, the menu's lower edge on the button's top: a top at y 500 and a menu 120 high
    // give y 380.
    m_moreMenu->popup(topLeft - QPoint(0, m_moreMenu->sizeHint().height()));
}
