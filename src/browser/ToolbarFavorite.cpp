/*
 * Fills a combo box from a fixed table of sites and places it inside a slightly larger widget. The
 * table is read once, in the constructor; from then on the box carries name, icon and address
 * itself. The size hint and the resize handler work together to keep the box at its natural
 * height.
 */
#include "ToolbarFavorite.h"

#include "OxComboFit.h"
#include "VideoSiteRules.h"

#include <QComboBox>
#include <QResizeEvent>

namespace {

struct Favorite
{
    const char* name;
    const char* homePage;
};

// The order here is the order in the list, so an item's index in the box equals its index in this
// table.
const Favorite favorites[] = {
    {"YouTube", "http://www.youtube.com/"},
    {"Metacafe", "http://www.metacafe.com/"},
    {"Dailymotion", "http://www.dailymotion.com/"},
    {"Espn", "http://espn.go.com/video/"},
    {"NICOICO", "http://www.nicovideo.jp/"},
    {"Stickam", "http://www.stickam.com/"},
    {"Vimeo", "http://www.vimeo.com/"},
    {"Blip", "http://www.blip.tv/"},
    {"Vidilife", "http://www.vidilife.com/"},
    {"BlogTV", "http://www.blogtv.com/"},
    {"Break", "http://www.break.com/"},
    {"Revver", "http://www.revver.com/"},
};

} // namespace

ToolbarFavorite::ToolbarFavorite(QWidget* parent)
    : QWidget(parent)
{
    m_comboBox = new QComboBox(this);
    // Above the number of table entries, so the open list needs no scrolling; keep it so when
    // adding sites.
    m_comboBox->setMaxVisibleItems(13);
    for (const Favorite& favorite : favorites) {
        const QString homePage = QLatin1String(favorite.homePage);
        m_comboBox->addItem(siteIcon(homePage), QLatin1String(favorite.name), homePage);
    }
    // The box is narrow; its list shows the site names whole.
    OxComboFit::widenPopup(m_comboBox);
}

QSize ToolbarFavorite::sizeHint() const
{
    QSize size = m_comboBox->sizeHint();
    // A fixed width keeps the longest site name from deciding how much of the tool bar is taken.
    size.setWidth(150);
    return size;
}

void ToolbarFavorite::resizeEvent(QResizeEvent* event)
{
    const int hintHeight = m_comboBox->sizeHint().height();
    // Leaves 20 pixels free on the left and centres the box vertically. At 150 by 40 with a hint
    // height of 22, the box sits at (20, 9) and is 130 wide.
    m_comboBox->setGeometry(20, (height() - hintHeight) / 2, width() - 20, hintHeight);
    QWidget::resizeEvent(event);
}
