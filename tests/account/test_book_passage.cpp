// A lesson's evidence opened in the book viewer against the local teaching service: the
// cited passage is highlighted on its page, across the lines the page breaks it into.
#include "app/account/book_document.h"
#include "app/account/book_page_view.h"
#include "app/account/book_passage.h"
#include "app/account/book_source.h"
#include "app/account/book_viewer.h"
#include "app/data/models.h"
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest>

#include <memory>

namespace {

const QString memberPassword = QStringLiteral("member-pass-1");

// The text is taken by value, so the caller's string stays whole. Both sides of a comparison go
// through here, since a page breaks its lines where the excerpt has no break.
QString withoutSpaces(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.remove(space);
}

// The page's text under the highlight, line after line.
QString highlighted(const BookDocument &document, int page, const QList<QRectF> &rects)
{
    QString text;
    // The rectangles are read in list order, so they have to follow the reading order of the
    // passage for the joined text to match it.
    for (const QRectF &rect : rects)
        text += document.textIn(page, rect);
    return withoutSpaces(text);
}

} // namespace

class TestBookPassage final : public QObject {
    Q_OBJECT

private:
    LocalService m_service;
    std::unique_ptr<ServiceClient> m_client;
    QString m_token;
    // Holds only evidence with both a book id and an original page, filled once in initTestCase;
    // the tests dereference both without checking again.
    std::vector<Evidence> m_evidence;
    // Shared by all the viewers opened here, which also use one token, so a book fetched for one
    // excerpt can serve the next.
    std::shared_ptr<BookCache> m_books = std::make_shared<BookCache>();

    // Opens the evidence's book at `page`, counted from 1, and waits up to 60 seconds. A timeout
    // gives null; a failed load also ends the wait but returns the viewer, so callers check for
    // Shown as well as for null.
    std::unique_ptr<BookViewer> open(const Evidence &evidence, int page, const QString &passage)
    {
        auto viewer = std::make_unique<BookViewer>(
            BookRequest { m_service.baseUrl().toString(), *evidence.bookId(), m_token }, page, m_books);
        viewer->setPassage(passage);
        viewer->resize(900, 700);
        viewer->show();
        if (!QTest::qWaitFor([&] { return viewer->status() != BookViewer::Status::Loading; }, 60000))
            return nullptr;
        return viewer;
    }

private slots:
    // Runs once before the tests. The service has to be up before the user is added, and the user
    // has to exist before a token can be had.
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_client = std::make_unique<ServiceClient>(m_service.baseUrl());
        QVERIFY(
            !m_service.addUser(QStringLiteral("alice"), QStringLiteral("member"), memberPassword).isEmpty());
        m_token = m_client->tokenFor(QStringLiteral("alice"), memberPassword);
        QVERIFY(!m_token.isEmpty());
        const Json question { { "question", "揉法和摩法有什么区别？请讲解动作要领。" }, { "mode", "讲解" } };
        const ServiceAnswer taught
            = m_client->send(QStringLiteral("/api/teach"), dumpJson(question), m_token);
        QCOMPARE(taught.status, 200);
        const Lesson lesson = Lesson::fromJson(taught.json());
        for (const Evidence &evidence : lesson.evidence()) {
            if (evidence.bookId() && evidence.originalPage())
                m_evidence.push_back(evidence);
        }
        // Without this the loop over the evidence would pass with nothing tested, and front() in
        // the other test would have no element to return.
        QVERIFY(!m_evidence.empty());
    }

    // Every cited excerpt: the highlight covers exactly its text, over more than one line
    // where the page wraps it, and is on screen.
    void citedPassagesAreHighlighted()
    {
        for (const Evidence &evidence : m_evidence) {
            const int page = int(*evidence.originalPage());
            const std::unique_ptr<BookViewer> viewer = open(evidence, page, evidence.text.toString());
            QVERIFY(viewer && viewer->status() == BookViewer::Status::Shown);
            BookPageView *view = viewer->view();
            QCOMPARE(view->highlightPage(), page - 1);
            const QList<QRectF> rects = view->highlight();
            QVERIFY2(!rects.isEmpty(), qPrintable(evidence.id));
            // Equality catches both a missing piece and extra words under the marks, however the
            // page splits the excerpt.
            QCOMPARE(
                highlighted(*viewer->document(), page - 1, rects), withoutSpaces(evidence.text.toString()));
            QTRY_VERIFY(!view->highlightOnScreen().isEmpty());
            const QRectF first = view->highlightOnScreen().front();
            // Only the first rectangle has to be in sight in full; a long passage may run on below
            // the viewport.
            QVERIFY2(first.top() >= 0 && first.bottom() <= view->viewport()->height(),
                qPrintable(QStringLiteral("highlight starts at %1").arg(first.top())));
            QCOMPARE(view->currentPage(), page - 1);
        }
    }

    void whatThePageDoesNotCarryIsNotHighlighted_data()
    {
        // `pageShift` is added to the cited page. An empty `passage` stands for the excerpt
        // itself, a leading plus for the excerpt with the rest appended; other text is asked for
        // as it is.
        QTest::addColumn<int>("pageShift");
        QTest::addColumn<QString>("passage");
        QTest::addColumn<bool>("found");
        QTest::newRow("the excerpt on its page") << 0 << QString() << true;
        QTest::newRow("the excerpt on another page") << 7 << QString() << false;
        QTest::newRow("words the book does not have")
            << 0 << QStringLiteral("量子纠缠与推拿手法无关的一段话") << false;
        QTest::newRow("opened without a passage") << 0 << QStringLiteral(" ") << false;
        QTest::newRow("the excerpt with more after it") << 0 << QStringLiteral("+此句不在书中出现") << true;
    }

    void whatThePageDoesNotCarryIsNotHighlighted()
    {
        QFETCH(int, pageShift);
        QFETCH(QString, passage);
        QFETCH(bool, found);
        const Evidence &evidence = m_evidence.front();
        // "+此句不在书中出现" becomes the excerpt followed by that sentence. A single space is neither
        // empty nor a plus, so the viewer gets it as a blank passage.
        const QString asked = passage.startsWith(QLatin1Char('+')) ? evidence.text.toString() + passage.mid(1)
            : passage.isEmpty()                                    ? evidence.text.toString()
                                                                   : passage;
        const int page = int(*evidence.originalPage()) + pageShift;
        const std::unique_ptr<BookViewer> viewer = open(evidence, page, asked);
        QVERIFY(viewer && viewer->status() == BookViewer::Status::Shown);
        const QList<QRectF> rects = viewer->view()->highlight();
        QCOMPARE(!rects.isEmpty(), found);
        if (found) // only what the page has, the excerpt itself
            QCOMPARE(
                highlighted(*viewer->document(), page - 1, rects), withoutSpaces(evidence.text.toString()));
        else
            QVERIFY(viewer->view()->highlightOnScreen().isEmpty());
    }
};

QTEST_MAIN(TestBookPassage)
#include "test_book_passage.moc"
