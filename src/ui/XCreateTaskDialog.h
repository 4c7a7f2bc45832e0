#pragma once

#include "TaskInput.h"

#include "OxDialog.h"

namespace Ui { class XCreateTaskDialog; }

// The New Download dialog: a page address, the save folder, the output
// format and the start mode. It yields a TaskInput only when OK accepted
// a supported address.
class XCreateTaskDialog : public OxDialog
{
    Q_OBJECT
public:
    explicit XCreateTaskDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~XCreateTaskDialog() override;

    // A non-empty address replaces the field's text.
    void setUrl(const QString& url);
    // False until OK accepted an input.
    bool getTaskInput(TaskInput& input) const;

public slots:
    void browseButtonClicked();
    void openButtonClicked();
    void okClicked();
    void cancelClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setSavePath(const QString& path);

    Ui::XCreateTaskDialog* ui;
    TaskInput m_input;
};
