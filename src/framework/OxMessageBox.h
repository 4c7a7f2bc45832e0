#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// What a message box showed; tests read these through the seam below.
struct OxMessageRecord
{
    enum Kind { Question, Alert };
    Kind kind = Alert;
    QString text;
    QString title;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Modal question and alert boxes. The last flag of both asks for the
// framework's look; with one skin it changes nothing.
class OxMessageBox
{
public:
    static QMessageBox::StandardButton question(const QString& text, const QString& title,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QWidget* parent = nullptr,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::No,
                                                bool skinned = true);
    static void alert(const QString& text, const QString& title, QWidget* parent = nullptr, bool skinned = true);

    // The seam: while a handler is set no box is shown; the handler gets
    // every box and answers questions. Every box is recorded either way.
    using Handler = std::function<QMessageBox::StandardButton(const OxMessageRecord&)>;
    static void setHandler(Handler handler);
    static QList<OxMessageRecord> shown();
    static void clearShown();
};
