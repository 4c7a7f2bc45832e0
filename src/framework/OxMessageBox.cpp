/*
 * Records each box and then either hands the record to the handler or shows a real QMessageBox.
 * The handler and the list are shared by the whole program and stay in force until setHandler() or
 * clearShown() changes them.
 */
#include "OxMessageBox.h"

namespace {
OxMessageBox::Handler g_handler;
QList<OxMessageRecord>& records()
{
    static QList<OxMessageRecord> list;
    return list;
}
}

QMessageBox::StandardButton OxMessageBox::question(const QString& text, const QString& title,
                                                   QMessageBox::StandardButtons buttons, QWidget* parent,
                                                   QMessageBox::StandardButton defaultButton, bool)
{
    OxMessageRecord record;
    record.kind = OxMessageRecord::Question;
    record.text = text;
    record.title = title;
    record.buttons = buttons;
    record.defaultButton = defaultButton;
    // Recorded before the handler runs, so a handler that calls shown() finds this box as the last
    // entry.
    records().append(record);
    if (g_handler)
        return g_handler(record);
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

void OxMessageBox::alert(const QString& text, const QString& title, QWidget* parent, bool)
{
    OxMessageRecord record;
    record.kind = OxMessageRecord::Alert;
    record.text = text;
    record.title = title;
    record.buttons = QMessageBox::Ok;
    record.defaultButton = QMessageBox::Ok;
    records().append(record);
    // An alert has no answer to give, so the handler's return value is dropped.
    if (g_handler) {
        g_handler(record);
        return;
    }
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void OxMessageBox::setHandler(Handler handler) { g_handler = std::move(handler); }
QList<OxMessageRecord> OxMessageBox::shown() { return records(); }
void OxMessageBox::clearShown() { records().clear(); }
