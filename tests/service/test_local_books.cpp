// The textbooks the local teaching service writes itself: PDFs with the printed books' page counts,
// opened and drawn by QtPdf as the app's book viewer does, and the pages lessons cite.
#include "app/account/book_document.h"
#include "app/core/json.h"
#include "app/data/models.h"
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <map>
#include <memory>
#include <optional>

namespace {

const QString memberPassword = QStringLiteral("member-pass-1");

// Dark pixels inside `area` of a page drawn on white.
int inkIn(const QImage &image, const QRect &area)
{
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return ink;
}

// QtPdf draws pages on a transparent background.
QImage onWhite(const QImage &rendered)
{
    QImage page(rendered.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawImage(0, 0, rendered);
    return page;
}

QString withoutSpaces(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.remove(space);
}

} // namespace

class TestLocalBooks final : public QObject {
    Q_OBJECT

private:
    LocalService m_service;
    std::unique_ptr<ServiceClient> m_client;
    QString m_token;
    // Each book is fetched and opened once.
    std::map<QString, std::unique_ptr<BookDocument>> m_books;

    const BookDocument *book(const QString &id)
    {
        std::unique_ptr<BookDocument> &document = m_books[id];
        if (document)
            return document.get();
        const ServiceAnswer answer
            = m_client->send(QStringLiteral("/api/books/") + id, std::nullopt, m_token);
        if (answer.status != 200 || answer.contentType != QStringLiteral("application/pdf")) {
            qWarning() << "book" << id << "not served:" << answer.status << answer.contentType;
            return nullptr;
        }
        document = BookDocument::open(answer.body);
        if (!document)
            qWarning() << "the renderer cannot open book" << id;
        return document.get();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_client = std::make_unique<ServiceClient>(m_service.baseUrl());
        QVERIFY(
            !m_service.addUser(QStringLiteral("alice"), QStringLiteral("member"), memberPassword).isEmpty());
        m_token = m_client->tokenFor(QStringLiteral("alice"), memberPassword);
        QVERIFY(!m_token.isEmpty());
    }

    void booksOpenWithThePrintedPageCounts_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("title");
        QTest::newRow("推拿学") << QStringLiteral("35") << 328 << QStringLiteral("推拿学");
        QTest::newRow("推拿手法学") << QStringLiteral("36") << 436 << QStringLiteral("推拿手法学");
    }

    void booksOpenWithThePrintedPageCounts()
    {
        QFETCH(QString, id);
        QFETCH(int, pages);
        QFETCH(QString, title);
        const BookDocument *document = book(id);
        QVERIFY(document);
        QCOMPARE(document->pageCount(), pages);
        QCOMPARE(document->title(), title);
        // Every page names its number, the last one included.
        const QString last = withoutSpaces(document->pageText(pages - 1));
        QVERIFY2(last.contains(QStringLiteral("第%1页").arg(pages)), qPrintable(last));
    }

    void booksNeedASignedInUser_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString expired = QStringLiteral("登录已过期，请重新登录");
        QTest::newRow("no token") << QStringLiteral("/api/books/35") << QString() << 401 << expired;
        QTest::newRow("unknown token")
            << QStringLiteral("/api/books/36") << QStringLiteral("not-a-token") << 401 << expired;
        QTest::newRow("unknown book") << QStringLiteral("/api/books/37") << QStringLiteral("member") << 404
                                      << QStringLiteral("没有这本教材");
    }

    void booksNeedASignedInUser()
    {
        QFETCH(QString, path);
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QString, error);
        const ServiceAnswer refused
            = m_client->send(path, std::nullopt, token == QStringLiteral("member") ? m_token : token);
        QCOMPARE(refused.status, status);
        QCOMPARE(refused.error(), error);
    }

    void aPageShowsItsNumberLarge()
    {
        const BookDocument *document = book(QStringLiteral("35"));
        QVERIFY(document);
        const QSize size = document->pagePointSize(102).toSize(); // one pixel a point
        QCOMPARE(size, QSize(595, 842));
        const QImage page = onWhite(document->render(102, 1.0));
        // "第 103 页" in 56-point type sits 140 to 200 points below the top, from the left margin.
        // "第" alone fills the first 56 points, so ink there means the Chinese font was found; the
        // right of that line stays white.
        QVERIFY2(inkIn(page, QRect(56, 140, 56, 60)) > 300, "no ideograph drawn where 第 belongs");
        QVERIFY2(inkIn(page, QRect(126, 140, 100, 60)) > 300, "no digits drawn after 第");
        QCOMPARE(inkIn(page, QRect(340, 140, 200, 60)), 0);
        QVERIFY(withoutSpaces(document->pageText(102)).contains(QStringLiteral("第103页")));
    }

    // A lesson's evidence links open pages that carry the cited excerpt.
    void citedPagesCarryTheCitedText()
    {
        const Json question { { "question", "揉法和摩法有什么区别？请讲解动作要领。" }, { "mode", "讲解" } };
        const ServiceAnswer taught
            = m_client->send(QStringLiteral("/api/teach"), dumpJson(question), m_token);
        QCOMPARE(taught.status, 200);
        const Lesson lesson = Lesson::fromJson(taught.json());
        QVERIFY(!lesson.evidence().empty());
        for (const Evidence &evidence : lesson.evidence()) {
            QVERIFY2(evidence.bookId() && evidence.originalPage(), qPrintable(evidence.document));
            const BookDocument *document = book(*evidence.bookId());
            QVERIFY(document);
            const int page = int(*evidence.originalPage()) - 1;
            const QString shown = withoutSpaces(document->pageText(page));
            QVERIFY2(shown.contains(withoutSpaces(evidence.text.toString())),
                qPrintable(evidence.document + QStringLiteral(": ") + shown));
        }
    }
};

QTEST_MAIN(TestLocalBooks)
#include "test_local_books.moc"
