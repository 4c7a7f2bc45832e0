#pragma once

#include "OxDialog.h"
#include "ui_XMediaInfo.h"

#include <QTimer>
#include <QUrl>

// Properties of a finished task's output file: name, folder, size,
// duration and source address, plus the picture and stream details read
// from the file itself.
class XMediaInfo : public OxDialog
{
    Q_OBJECT
public:
    explicit XMediaInfo(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~XMediaInfo() override;

    // Reads and fills the fields; false when the file gives no information.
    bool fillInfo(const QString& path, const QString& srcUrl);

    using OxDialog::exec;

public slots:
    // Fills the dialog and runs it modally, or alerts when the file cannot
    // be read. Always 0.
    int exec(const QString& path, const QString& srcUrl);
    void on_btnOpenForder_clicked(bool checked);
    void on_btnOpenSource_clicked(bool checked);
    void startService();

private:
    Ui::XMediaInfo ui;
    QTimer* m_timer = nullptr;
    QUrl m_url;
};
