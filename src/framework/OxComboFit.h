#pragma once

class QComboBox;

// Sizing of combo boxes whose items are long (profile names, site names).
namespace OxComboFit {
// The box is at least wide enough for the text it shows; the layout may
// give it more.
void fitCurrent(QComboBox* combo);
// The popup list is as wide as its widest item, even when the box is not.
void widenPopup(QComboBox* combo);
// Both, now and whenever the shown item or the items change.
void keepFitted(QComboBox* combo);
}
