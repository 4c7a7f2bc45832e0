/*
 * Shows the hint as ordinary text in the search field and uses m_realText to tell it from the
 * user's words. Focus entering clears the hint and sets the flag; focus leaving an empty field
 * restores the hint and drops the flag. A search is emitted only while the flag is set.
 */
#include "SearchBar.h"

#include "OxIcon.h"
#include "ui_SearchBar.h"

#include <QEvent>

SearchBar::SearchBar(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::SearchBar)
{
    ui->setupUi(this);
    ui->search->setIcon(OxIcon::themed(QStringLiteral("edit-find")));
    showHint();
    connect(ui->btFlush, &QPushButton::clicked, this, &SearchBar::flush);
    connect(ui->btDownloadAll, &QPushButton::clicked, this, &SearchBar::downloadAll);
    ui->searchEdit->installEventFilter(this);
    ui->searchEdit->setFrame(false);
}

SearchBar::~SearchBar() { delete ui; }

void SearchBar::setTexts(const QStringList& texts, const QStringList& tips)
{
    if (texts.size() >= 3) {
        ui->btFlush->setText(texts.at(0));
        ui->btDownloadAll->setText(texts.at(1));
        ui->searchEdit->setText(texts.at(2));
        ui->btFlush->setToolTip(tips.value(0));
        ui->btDownloadAll->setToolTip(tips.value(1));
        m_hintText = texts.at(2);
    }
    repaint();
}

void SearchBar::updateLayout() { layoutSearchField(); }

void SearchBar::showHint()
{
    QLineEdit* edit = ui->searchEdit;
    // Words the user typed stay, with their flag, when the focus leaves.
    if (!edit->text().isEmpty())
        return;
    edit->setStyleSheet(QStringLiteral("color:#666;"));
    edit->setText(m_hintText);
    m_realText = false;
}

void SearchBar::hideHint()
{
    QLineEdit* edit = ui->searchEdit;
    // Text other than the hint is the user's and survives the focus coming back.
    if (edit->text() != m_hintText)
        return;
    edit->setText(QString());
    edit->setStyleSheet(QStringLiteral("color:black;"));
    m_realText = true;
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->searchEdit) {
        if (event->type() == QEvent::FocusIn)
            hideHint();
        else if (event->type() == QEvent::FocusOut)
            showHint();
    }
    return QFrame::eventFilter(watched, event);
}

void SearchBar::onSearch()
{
    const QString text = ui->searchEdit->text();
    if (!text.isEmpty() && m_realText)
        emit search(text);
    layoutSearchField();
}

void SearchBar::layoutSearchField()
{
    // The field runs on under the button, so the button sits inside it.
    QLineEdit* edit = ui->searchEdit;
    QPushButton* button = ui->search;
    QRect field = edit->geometry();
    // A button from x 300 to 329 makes the field end at 328, one pixel inside the button's right
    // edge.
    field.setRight(button->geometry().right() - 1);
    edit->setGeometry(field);
    QRect buttonRect = button->geometry();
    buttonRect.moveTop(field.top());
    button->setGeometry(buttonRect);
    // The two now overlap; the button must lie on top to be seen and clicked.
    button->raise();
}

void SearchBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    layoutSearchField();
}

void SearchBar::resizeEvent(QResizeEvent*) { layoutSearchField(); }
