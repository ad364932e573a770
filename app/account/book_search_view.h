#pragma once

#include "app/core/app_export.h"

#include <QListWidget>
#include <QWidget>

class BookSearch;
class QLabel;
class QLineEdit;
class QPushButton;

// The row under a textbook page's controls: the search field, where the reader is among
// the hits, and the previous and next hit. Enter searches a text it has not searched
// yet and moves on to the next hit of the one it has; Shift+Enter moves back.
class APP_EXPORT BookSearchBar final : public QWidget {
    Q_OBJECT
public:
    explicit BookSearchBar(BookSearch &search, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *field() const { return m_field; }

Q_SIGNALS:
    // A new text to look for; blank to stop looking.
    void searchRequested(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _enter(bool back);
    void _follow();

    BookSearch &m_search;
    QLineEdit *m_field;
    QLabel *m_count;
    QPushButton *m_previous;
    QPushButton *m_next;
};

// The hits of the search listed by page, the current one chosen; choosing another moves
// to it. Shown while there are hits.
class APP_EXPORT BookHitList final : public QListWidget {
    Q_OBJECT
public:
    explicit BookHitList(BookSearch &search, QWidget *parent = nullptr);

private:
    void _followHits();
    void _followCurrent();

    BookSearch &m_search;
};
