#pragma once

#include "OxDialog.h"

namespace Ui { class XRenameDialog; }

// Asks for a new title for one task. The field starts empty; the caller
// reads newName() only after the dialog was accepted.
class XRenameDialog : public OxDialog
{
    Q_OBJECT
public:
    explicit XRenameDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~XRenameDialog() override;

    // The text as typed: not trimmed, possibly empty.
    QString newName() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::XRenameDialog* ui;
};
