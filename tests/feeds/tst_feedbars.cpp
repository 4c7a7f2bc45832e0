// The feed dialog's two bars: the category bar's overflow menu and
// selection, and the search bar's hint and signals.
#include "MenuToolbar.h"
#include "SearchBar.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The position in this list is the category index. The tests rely on it with literal numbers: 3 is
// "Rising Videos", 6 "Top Favorited", 7 "Spotlight Videos", 8 "Most Responded", and loops run to
// 9. Inserting or reordering entries means adjusting those numbers.
const QStringList Categories = {"Recent Videos", "Most Viewed",    "Top Rated",
                                "Rising Videos", "Watch on Mobile", "Most Discussed",
                                "Top Favorited", "Spotlight Videos", "Most Responded"};

// The bar width at which button `index` is the first that does not fit.
int widthHiding(MenuToolbar& bar, int index)
{
    // Call this while the button is laid out in a wide bar, since the result comes from its
    // current position and from the more button's current width.
    const QPushButton* button = bar.buttons().at(index);
    // With x 600, width 100 and a more button 30 wide, right is 699 and the result 705. The limit
    // is then 705 - 30 - 26 = 649, the middle of the button, so small rounding differences cannot
    // move the cut to a neighbour.
    const int right = button->x() + button->width() - 1;
    // limit = width - more button - 26 must fall inside button `index`.
    return right + bar.moreButton()->width() + 26 - button->width() / 2;
}

bool isSelectedStyle(const QPushButton* button, const QString& color)
{
    // The whole style sheet string is compared, so a change in spacing or in the pressed colour
    // fails the check as well as a wrong colour.
    return button->styleSheet() == QStringLiteral("QPushButton{color:%1;} QPushButton:pressed{color: black;}").arg(color);
}

// Never restyled, or restyled back to the normal colours.
bool drawnNormal(const QPushButton* button)
{
    return button->styleSheet().isEmpty() || isSelectedStyle(button, QStringLiteral("black"));
}

// A search bar beside another field that can take the focus from it.
struct SearchWindow
{
    // Both widgets are children of window, which deletes them when the struct is destroyed, so
    // neither pointer needs a delete.
    SearchWindow()
        : bar(new SearchBar(&window))
        , other(new QLineEdit(&window))
    {
        other->move(0, 50);
        // The third text, "Search", is the hint that the tests later expect in the edit field.
        bar->setTexts({"Refresh", "Download All", "Search"}, {"Refresh", "Download All Videos"});
        // The children are looked up by object name, and findChild returns null when no child has
        // that name, so these strings must match the names set in SearchBar.
        edit = bar->findChild<QLineEdit*>(QStringLiteral("searchEdit"));
        button = bar->findChild<QPushButton*>(QStringLiteral("search"));
        window.show();
    }
    // Keyboard focus goes only to the active window; on an X server the
    // window must be made active first.
    bool showActive()
    {
        // The result is returned rather than checked here, so that a QVERIFY in the test function
        // itself can end the test.
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    QWidget window;
    SearchBar* bar;
    QLineEdit* other;
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;
};

QStringList menuTexts(const MenuToolbar& bar)
{
    QStringList texts;
    for (const QAction* action : bar.moreMenu()->actions())
        texts << action->text();
    return texts;
}
}

// QtTest runs the private slots as tests, in declaration order, and pairs a slot ending in _data
// with the test of the same name. Every test builds its own widgets, so none depends on what an
// earlier one left behind.
class TestFeedBars : public QObject
{
    Q_OBJECT
private slots:
    void wideBarShowsEveryButton();
    void narrowBarMovesTheRestIntoTheMenu();
    void moreButtonStaysInsideTheBar();
    void menuChoiceSelectsTheMoreButton();
    void clearSelectionSelectsNothing();
    void clicksAndTexts();
    void colourTakesEffectOnRestyle();

    void searchSendsOnlyRealText_data();
    void searchSendsOnlyRealText();
    void typedHintTextCountsAsHint();
    void buttonsAndTexts();

private:
    // Declared outside the slots section so that QtTest does not take it for a test.
    void makeBar(MenuToolbar& bar, int width);
};

void TestFeedBars::makeBar(MenuToolbar& bar, int width)
{
    // Buttons are added in list order, which makes button i, action i and Categories entry i
    // belong together.
    for (const QString& text : Categories)
        bar.addButton(text);
    bar.resize(width, 40);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Delivers events still queued after the window appears, so that the tests read settled
    // positions and sizes.
    QCoreApplication::processEvents();
}

void TestFeedBars::wideBarShowsEveryButton()
{
    MenuToolbar bar;
    makeBar(bar, 2000);
    // -1 means that no button is hidden, whereas 0 would mean that even the first one does not
    // fit.
    QCOMPARE(bar.firstHiddenIndex(), -1);
    QVERIFY(bar.moreButton()->isHidden());
    for (QPushButton* button : bar.buttons())
        QVERIFY(!button->isHidden());
    // Category 0 is current from the start.
    QCOMPARE(bar.selectedButton(), bar.buttons().at(0));
    QVERIFY(isSelectedStyle(bar.buttons().at(0), "blue"));
    QVERIFY(drawnNormal(bar.buttons().at(1)));
}

void TestFeedBars::narrowBarMovesTheRestIntoTheMenu()
{
    MenuToolbar bar;
    makeBar(bar, 2000);
    // Taken while button 6 is still shown, because the more button must later appear at exactly
    // this spot.
    const QPoint sixAt = bar.buttons().at(6)->pos();
    bar.resize(widthHiding(bar, 6), 40);
    QCoreApplication::processEvents();
    QCOMPARE(bar.firstHiddenIndex(), 6);
    for (int i = 0; i < 9; ++i)
        QCOMPARE(bar.buttons().at(i)->isHidden(), i >= 6);
    QVERIFY(!bar.moreButton()->isHidden());
    QCOMPARE(bar.moreButton()->pos(), sixAt);
    // The menu holds just the hidden categories, in bar order: for a cut at 6 these are entries 6,
    // 7 and 8.
    QCOMPARE(menuTexts(bar), Categories.mid(6));
    // Category 0 is current and still visible, so the more button names no category.
    QCOMPARE(bar.moreButton()->text(), QStringLiteral(">>"));
}

void TestFeedBars::moreButtonStaysInsideTheBar()
{
    MenuToolbar bar;
    makeBar(bar, 2000);
    bar.actions().at(8)->trigger(); // a long more-button text once hidden
    QCoreApplication::processEvents();
    // Starts 200 pixels beyond the last button's right edge, then shrinks in steps of 7 so that
    // the cut falls at many different points within the buttons.
    const int full = bar.buttons().at(8)->x() + bar.buttons().at(8)->width() + 200;
    for (int width = full; width > 120; width -= 7) {
        bar.resize(width, 40);
        QCoreApplication::processEvents();
        const int k = bar.firstHiddenIndex();
        if (k < 0) {
            QVERIFY(bar.moreButton()->isHidden());
            continue;
        }
        // With k == 0 the more button already stands in the first place and cannot move further
        // left, so only then may it stick out of the bar.
        QVERIFY2(bar.moreButton()->x() + bar.moreButton()->width() <= width || k == 0, qPrintable(QString::number(width)));
        QCOMPARE(menuTexts(bar), Categories.mid(k));
        for (int i = 0; i < 9; ++i)
            QCOMPARE(bar.buttons().at(i)->isHidden(), i >= k);
        // Category 8 is the last one, so it is hidden as soon as anything is, and the more button
        // has to stand in for it at every such width.
        QCOMPARE(bar.selectedButton(), bar.moreButton());
        QCOMPARE(bar.moreButton()->text(), QStringLiteral("Most Responded >>"));
    }
}

void TestFeedBars::menuChoiceSelectsTheMoreButton()
{
    MenuToolbar bar;
    makeBar(bar, 2000);
    bar.resize(widthHiding(bar, 6), 40);
    QCoreApplication::processEvents();
    QSignalSpy clicked(&bar, &MenuToolbar::buttonClicked);
    // Triggers the action directly instead of opening the menu, which would need a popup and real
    // mouse handling.
    bar.actions().at(7)->trigger();
    QCOMPARE(clicked.takeFirst().at(0).toInt(), 7);
    QCOMPARE(bar.currentIndex(), 7);
    QCOMPARE(bar.selectedButton(), bar.moreButton());
    QCOMPARE(bar.moreButton()->text(), QStringLiteral("Spotlight Videos >>"));
    QVERIFY(isSelectedStyle(bar.moreButton(), "blue"));
    // Button 0 was blue before, so it must have been restyled to black explicitly; an empty style
    // sheet would not pass here.
    QVERIFY(isSelectedStyle(bar.buttons().at(0), "black"));

    // Once everything fits again, the selection must pass from the more button to the category's
    // own button, with the index still 7.
    bar.resize(2000, 40);
    QCoreApplication::processEvents();
    QVERIFY(bar.moreButton()->isHidden());
    QCOMPARE(bar.selectedButton(), bar.buttons().at(7));
    QVERIFY(isSelectedStyle(bar.buttons().at(7), "blue"));
}

void TestFeedBars::clearSelectionSelectsNothing()
{
    MenuToolbar bar;
    makeBar(bar, 2000);
    bar.resize(widthHiding(bar, 6), 40);
    QCoreApplication::processEvents();
    // Selecting a hidden category first gives clearSelection() a highlighted more button to reset.
    bar.actions().at(8)->trigger();
    QCoreApplication::processEvents();
    bar.clearSelection();
    QCOMPARE(bar.currentIndex(), -1);
    QCOMPARE(bar.selectedButton(), nullptr);
    QVERIFY(isSelectedStyle(bar.moreButton(), "black"));
    // Setting the same texts again makes the bar refresh its labels. With no current category the
    // more button must fall back to plain ">>", and neither this nor the later resize may bring a
    // selection back.
    bar.setButtonTexts(Categories);
    QCoreApplication::processEvents();
    QCOMPARE(bar.moreButton()->text(), QStringLiteral(">>"));
    QCOMPARE(bar.selectedButton(), nullptr);
    bar.resize(2000, 40);
    QCoreApplication::processEvents();
    QCOMPARE(bar.selectedButton(), nullptr);
    for (QPushButton* button : bar.buttons())
        QVERIFY(drawnNormal(button));
}

void TestFeedBars::clicksAndTexts()
{
    MenuToolbar bar;
    makeBar(bar, 2000);
    QSignalSpy clicked(&bar, &MenuToolbar::buttonClicked);
    QTest::mouseClick(bar.buttons().at(3), Qt::LeftButton);
    QCOMPARE(clicked.takeFirst().at(0).toInt(), 3);
    QCOMPARE(bar.selectedButton(), bar.buttons().at(3));
    QVERIFY(isSelectedStyle(bar.buttons().at(0), "black"));

    QStringList renamed = Categories;
    renamed[3] = QStringLiteral("Neu");
    bar.setButtonTexts(renamed);
    QCOMPARE(bar.buttons().at(3)->text(), QStringLiteral("Neu"));
    QCOMPARE(bar.actions().at(3)->text(), QStringLiteral("Neu"));
    // The object name keeps the text given to addButton(), so lookups by name still work after the
    // labels are translated.
    QCOMPARE(bar.buttons().at(3)->objectName(), QStringLiteral("Rising Videos"));
    // A list of another length is ignored.
    bar.setButtonTexts(renamed.mid(1));
    // The shortened list has "Top Rated" at index 1, so the old text here shows that none of it
    // was applied.
    QCOMPARE(bar.buttons().at(1)->text(), QStringLiteral("Most Viewed"));
}

void TestFeedBars::colourTakesEffectOnRestyle()
{
    MenuToolbar bar;
    bar.setStyleSheet(QStringLiteral("MenuToolbar { qproperty-selectedTextColor: red; }"));
    makeBar(bar, 2000);
    // Style sheet qproperty values are written to the widget when it is polished, so this must
    // come before the colour is read.
    bar.ensurePolished();
    QCOMPARE(bar.selectedTextColor(), QStringLiteral("red"));
    // Setting the property only stores the colour: the button stays red until updateStyles()
    // builds the style sheets anew.
    bar.setProperty("selectedTextColor", QStringLiteral("green"));
    QVERIFY(isSelectedStyle(bar.buttons().at(0), "red"));
    bar.updateStyles();
    QVERIFY(isSelectedStyle(bar.buttons().at(0), "green"));
}

void TestFeedBars::searchSendsOnlyRealText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byButton");
    // The number of search signals expected from one submission, by Enter or by button as byButton
    // says.
    QTest::addColumn<int>("expected");
    QTest::newRow("enter") << "cats" << false << 1;
    QTest::newRow("button") << "cats" << true << 1;
    QTest::newRow("empty field, enter") << "" << false << 0;
    QTest::newRow("empty field, button") << "" << true << 0;
}

void TestFeedBars::searchSendsOnlyRealText()
{
    QFETCH(QString, typed);
    QFETCH(bool, byButton);
    QFETCH(int, expected);
    SearchWindow w;
    QVERIFY(w.showActive());
    SearchBar* bar = w.bar;
    QLineEdit* other = w.other;
    QLineEdit* edit = w.edit;
    QPushButton* button = w.button;
    // The hint is ordinary text in the field, told apart by its grey colour, so text() returns it
    // too.
    QCOMPARE(edit->text(), QStringLiteral("Search"));
    QCOMPARE(edit->styleSheet(), QStringLiteral("color:#666;"));

    QSignalSpy search(bar, &SearchBar::search);
    // The hint is never sent, even before the field had the focus.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(search.count(), 0);

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // Gaining the focus removes the hint, so typing starts in an empty field and gives "cats", not
    // "Searchcats".
    QCOMPARE(edit->text(), QString());
    QTest::keyClicks(edit, typed);
    if (byButton)
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(search.count(), expected);
    // Without a signal the spy is empty and at(0) would be out of range, hence the condition.
    if (expected)
        QCOMPARE(search.at(0).at(0).toString(), typed);

    // Leaving the field: the user's text stays black, an empty field
    // shows the hint again.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edit->text(), typed.isEmpty() ? QStringLiteral("Search") : typed);
    QCOMPARE(edit->styleSheet(), typed.isEmpty() ? QStringLiteral("color:#666;") : QStringLiteral("color:black;"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The second submission doubles the count: "cats" goes from 1 to 2, while the empty field
    // shows the hint again and stays at 0.
    QCOMPARE(search.count(), expected * 2);
}

void TestFeedBars::typedHintTextCountsAsHint()
{
    SearchWindow w;
    QVERIFY(w.showActive());
    QLineEdit* other = w.other;
    QLineEdit* edit = w.edit;
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // Typed by the user, yet equal to the hint. After the focus has left and come back, the field
    // is emptied just as it is for the hint itself.
    QTest::keyClicks(edit, QStringLiteral("Search"));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->text(), QString());
}

void TestFeedBars::buttonsAndTexts()
{
    // No second field or active window is needed here, since these checks do not depend on the
    // keyboard focus.
    SearchBar bar;
    QSignalSpy flush(&bar, &SearchBar::flush);
    QSignalSpy all(&bar, &SearchBar::downloadAll);
    auto* refresh = bar.findChild<QPushButton*>(QStringLiteral("btFlush"));
    auto* downloadAll = bar.findChild<QPushButton*>(QStringLiteral("btDownloadAll"));
    auto* edit = bar.findChild<QLineEdit*>(QStringLiteral("searchEdit"));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTest::mouseClick(downloadAll, Qt::LeftButton);
    QCOMPARE(flush.count(), 1);
    QCOMPARE(all.count(), 1);

    // Two texts instead of three: the call changes nothing, and the refresh button keeps its
    // initial label.
    bar.setTexts({"Aktualisieren", "Alle"}, {"a", "b"});
    QCOMPARE(refresh->text(), QStringLiteral("Refresh"));
    // The first list gives the refresh label, the download label and the hint; the second gives
    // the tooltips of the two buttons in the same order.
    bar.setTexts({"Aktualisieren", "Alle laden", "Suche"}, {"Neu laden", "Alle Videos laden"});
    QCOMPARE(refresh->text(), QStringLiteral("Aktualisieren"));
    QCOMPARE(downloadAll->text(), QStringLiteral("Alle laden"));
    QCOMPARE(refresh->toolTip(), QStringLiteral("Neu laden"));
    QCOMPARE(downloadAll->toolTip(), QStringLiteral("Alle Videos laden"));
    // The field was showing the old hint, so the new one replaces it at once, without a focus
    // change.
    QCOMPARE(edit->text(), QStringLiteral("Suche"));
    QCOMPARE(bar.hintText(), QStringLiteral("Suche"));
    QVERIFY(bar.showsHint());
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestFeedBars)
#include "tst_feedbars.moc"
