#pragma once

#include <QDialog>

class OxWidgetHelper;

// Base of the program's dialogs: a QDialog with the framework's helper
// (title, default size, kept geometry) and a retranslate hook called on
// every language change.
class OxDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OxDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    OxWidgetHelper* widgetHelper() const { return m_helper; }

    int exec() override;
    void show();
    // A fixed size (no resizing, no size grip).
    void setMyFixedSize(int width, int height);
    void setMyFixedSize(const QSize& size) { setMyFixedSize(size.width(), size.height()); }
    // Lets the user resize the dialog again.
    void setSizingEnabled(bool on);
    bool sizingEnabled() const { return m_sizing; }

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void done(int result) override;
    virtual void retranslate() {}

private:
    OxWidgetHelper* m_helper = nullptr;
    bool m_sizing = false;
};
