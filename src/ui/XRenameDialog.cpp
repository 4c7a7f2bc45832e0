/*
 * Builds the form, hands out the raw text of its name field and reapplies the form's translated
 * strings when the application language changes at run time.
 */
#include "XRenameDialog.h"
#include "ui_XRenameDialog.h"

#include <QEvent>

XRenameDialog::XRenameDialog(QWidget* parent, Qt::WindowFlags flags)
    : OxDialog(parent, flags)
    , ui(new Ui::XRenameDialog)
{
    ui->setupUi(this);
}

XRenameDialog::~XRenameDialog()
{
    delete ui;
}

QString XRenameDialog::newName() const
{
    return ui->nameLineEdit->text();
}

void XRenameDialog::changeEvent(QEvent* event)
{
    OxDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
