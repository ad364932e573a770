#pragma once

#include "app/account/book_source.h"
#include "app/core/app_export.h"

#include <QWidget>

#include <memory>

class BookControls;
class BookDocument;
class BookHitList;
class BookPageView;
class BookSearch;
class BookSearchBar;
class QLabel;
class QNetworkAccessManager;
class QStackedWidget;

// A textbook page: a title bar with a way back and the original book, fetched
// with the token of the moment the page was built and opened at a page. While
// it loads it says so; when it cannot be opened it says why. Once shown, a row of
// controls pages through it and zooms, a field searches it (Ctrl+F) with the hits
// listed by page, and a passage cited in a lesson is highlighted on its page.
class APP_EXPORT BookViewer final : public QWidget {
    Q_OBJECT
public:
    enum class Status { Loading, Shown, Failed };

    // `page` counts from 1. The fetch starts at once; the cache is shared by the
    // viewers of one gateway.
    BookViewer(BookRequest request, int page, std::shared_ptr<BookCache> cache, QWidget *parent = nullptr);
    ~BookViewer() override;

    [[nodiscard]] Status status() const { return m_status; }
    // The text shown in place of the book when it failed.
    [[nodiscard]] QString failureText() const;
    [[nodiscard]] BookPageView *view() const { return m_view; }
    // None until the book has opened.
    [[nodiscard]] const BookDocument *document() const { return m_document.get(); }
    [[nodiscard]] BookSearch &search() const { return *m_search; }

    // The excerpt of a lesson's evidence, to be highlighted on the opening page; before
    // or after the book has opened. An empty one, or one the page does not carry,
    // highlights nothing.
    void setPassage(const QString &passage);
    [[nodiscard]] const QString &passage() const { return m_passage; }

Q_SIGNALS:
    // The back button: the opener closes the page.
    void backRequested();
    void statusChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _load(BookRequest request, std::shared_ptr<BookCache> cache);
    void _open(const QByteArray &document);
    void _showPage();
    void _jump();
    void _fail(const QString &text);
    void _setStatus(Status status);
    void _highlight();
    void _followPage();
    void _followScale();
    void _showFound();

    int m_page;
    QString m_passage;
    bool m_jumpPending = false; // the document is open, the view not yet on screen
    Status m_status = Status::Loading;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QStackedWidget *m_stack;
    QLabel *m_loading;
    QLabel *m_failure;
    std::unique_ptr<BookDocument> m_document;
    QWidget *m_shown; // the controls over the pages
    BookControls *m_controls;
    BookPageView *m_view;
    BookSearch *m_search;
    BookSearchBar *m_searchBar;
    BookHitList *m_hits;
};
