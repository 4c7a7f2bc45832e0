#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

namespace Ui {
class SearchBar;
}

// The strip above the feed page: Refresh and Download All on the left, a
// search field with a hint text and a search button on the right. Only the
// user's own, non-empty text is ever sent as a search.
class SearchBar : public QFrame
{
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);
    ~SearchBar() override;

    // texts: Refresh, Download All, the hint; tips: Refresh, Download All.
    // Fewer than three texts change nothing (the bar repaints anyway).
    void setTexts(const QStringList& texts, const QStringList& tips);
    // Lays the search field under the search button again (a new skin).
    void updateLayout();

    bool showsHint() const { return !m_realText; }
    QString hintText() const { return m_hintText; }

signals:
    void flush();
    void downloadAll();
    void search(const QString& str);

public slots:
    void onSearch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showHint();
    void hideHint();
    void layoutSearchField();

    Ui::SearchBar* ui;
    bool m_realText = false;
    QString m_hintText;
};
