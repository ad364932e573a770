// The learner's side of textbooks and allowances against the real local service: an
// administrator creates a learner with day and month limits, the learner asks for a
// lesson, opens the first cited page from it and looks at their own account screen.

#include "tools/screenshots_books.h"

#include "tools/cloud_sign_in.h"
#include "tools/screenshot_kit.h"

#include "app/account/account_page/account_page_view.h"
#include "app/account/book_page_view.h"
#include "app/account/book_search.h"
#include "app/account/book_source.h"
#include "app/account/book_viewer.h"
#include "app/data/models.h"
#include "app/net/cloud_client.h"
#include "app/teaching/teaching_service.h"
#include "tests/support/local_service.h"

#include <QImage>
#include <QLineEdit>

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds callLimit = 30s;
constexpr std::chrono::milliseconds answerLimit = 120s;

// The administrator only prepares the learner's account; the pictures are taken in the learner's
// session.
const QString adminName = QStringLiteral("jiaowu");
const QString adminPassword = QStringLiteral("jiaowu-mima-2024");
const QString learnerName = QStringLiteral("chenjing");
const QString learnerPassword = QStringLiteral("xuexi-mima-2024");

// Uses a client of its own that ends with this function, so the administrator's session does not
// mix with the learner's.
void createLearner(const QString &baseUrl)
{
    CloudClient cloud(baseUrl);
    finish(signIn(cloud, adminName, adminPassword), callLimit, "the administrator's sign-in");
    Json body = Json::object();
    body["username"] = toStd(learnerName);
    body["password"] = toStd(learnerPassword);
    body["enabled"] = true;
    body["quotaMode"] = "periodic";
    body["dailyLimitFen"] = 100; // 1 yuan a day, 30 a month
    body["monthlyLimitFen"] = 3000;
    body["limitFen"] = 0;
    finish(cloud.call(QStringLiteral("/api/admin/members"), body), callLimit, "creating the learner");
}

// The first record in the lesson's order that has both a book and a page. bookShot() dereferences
// both without a test and relies on this choice.
Evidence citedEvidence(const Lesson &lesson)
{
    for (const Evidence &evidence : lesson.evidence())
        if (evidence.bookId() && evidence.originalPage())
            return evidence;
    throw ShotFailure("the lesson cites no textbook page");
}

// Some of the highlighted passage drawn: the page image has arrived from its renderer.
bool passageDrawn(BookPageView &view)
{
    // With the passage scrolled out of sight there is nothing to examine, so the caller's wait
    // goes on.
    const QList<QRectF> shown = view.highlightOnScreen();
    if (shown.isEmpty())
        return false;
    const QImage picture = view.viewport()->grab().toImage();
    // A highlight may reach past the edge of the view; cutting it to the picture keeps pixel()
    // within its range. If nothing is left, the loops do not run and the result is false.
    const QRect area = shown.front().toRect().intersected(picture.rect());
    // QRect's bottom() and right() are the last row and column inside the area, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 96)
                return true;
    return false;
}

void bookShot(Shooter &shooter, const QString &baseUrl, CloudClient &cloud, const Evidence &evidence)
{
    // The viewer loads the book with the learner's token, so the client has to be signed in
    // already.
    BookViewer viewer(BookRequest { baseUrl, *evidence.bookId(), cloud.token() },
        int(*evidence.originalPage()), std::make_shared<BookCache>());
    viewer.setPassage(evidence.text.toString());
    viewer.resize(1280, 850);
    viewer.show();
    waitUntil([&viewer] { return viewer.status() != BookViewer::Status::Loading; }, answerLimit,
        "the textbook download");
    if (viewer.status() == BookViewer::Status::Failed)
        throw ShotFailure("the textbook: " + viewer.failureText().toStdString());
    // Checked before the wait below: without a highlight passageDrawn() could never become true,
    // and the wait would end in a less telling timeout.
    if (viewer.view()->highlight().isEmpty())
        throw ShotFailure("the cited passage was not found on its page");
    waitUntil([&viewer] { return passageDrawn(*viewer.view()); }, callLimit, "the cited page drawn");
    shooter.shoot(viewer, "30-book-passage-highlighted");
    viewer.view()->zoomIn();
    // Zooming can push the passage out of sight, and the wait below needs it on the screen.
    viewer.view()->revealHighlight();
    waitUntil([&viewer] { return passageDrawn(*viewer.view()); }, callLimit, "the page drawn larger");
    shooter.shoot(viewer, "31-book-zoomed-in");

    // Two characters of the passage: found on the cited page at least.
    viewer.view()->fitWidth();
    // simplified() drops leading white space and folds line breaks into single spaces, so the two
    // characters come from the start of the text: "\n揉法是" gives "揉法".
    const QString searched = evidence.text.toString().simplified().left(2);
    viewer.findChild<QLineEdit *>(QStringLiteral("book-search"))->setText(searched);
    // The search is started directly on the loaded document; the text in the field makes the
    // picture show what was searched for.
    viewer.search().start(*viewer.document(), searched);
    waitUntil([&viewer] { return !viewer.search().searching(); }, callLimit, "the search through the book");
    if (viewer.search().hits().empty())
        throw ShotFailure("the search found nothing of the passage");
    viewer.search().next();
    // Moving to a hit may need scrolling, so the picture waits until a hit is within the view.
    waitUntil([&viewer] { return !viewer.view()->foundOnScreen().isEmpty(); }, callLimit, "the hit in sight");
    shooter.shoot(viewer, "31b-book-search");
}

void accountShot(Shooter &shooter, CloudClient &cloud, AppState &appState)
{
    AccountPageInputs inputs;
    inputs.user = UserRecord { QStringLiteral("learner"), learnerName, false };
    inputs.pushed = true;
    AccountPageView view(cloud, std::move(inputs), appState);
    view.resize(1280, 850);
    view.show();
    const AccountPage &page = view.page();
    // Both conditions count: a page at rest without its allowances would give a picture with that
    // part missing.
    waitUntil([&page] { return !page.busy() && page.ownQuota(); }, callLimit, "the learner's allowances");
    shooter.shoot(view, "32-account-own-quota");
}

// The order is fixed: the account has to exist before the sign-in, the lesson supplies the
// evidence for the book, and the account screen comes last, after the learner has used the
// service.
void learnerShots(Shooter &shooter, AppState &appState, const QString &baseUrl)
{
    createLearner(baseUrl);
    CloudClient cloud(baseUrl);
    finish(signIn(cloud, learnerName, learnerPassword), callLimit, "the learner's sign-in");
    CloudTeachingService service(cloud);
    const TextCallback ignore = [](const QString &) {};
    // A real lesson from the service, not a prepared one, so which page gets opened depends on
    // what it cites.
    const Lesson lesson = finish(service.teach(QStringLiteral("揉法和摩法有什么区别？请讲解动作要领。"),
                                     teachingMode::explain, {}, ignore),
        answerLimit, "a lesson with evidence");
    bookShot(shooter, baseUrl, cloud, citedEvidence(lesson));
    accountShot(shooter, cloud, appState);
}

} // namespace

// Starts a service of its own with a fresh administrator. A failure at any step skips the
// remaining pictures of this group and is reported through the shooter.
void bookShots(Shooter &shooter, AppState &appState)
{
    try {
        LocalService service;
        if (!service.start())
            throw ShotFailure("the local service did not start");
        if (service.addUser(adminName, QStringLiteral("admin"), adminPassword).isEmpty())
            throw ShotFailure("the local service refused the administrator");
        learnerShots(shooter, appState, service.baseUrl().toString());
    } catch (const std::exception &failure) {
        shooter.fail(QString::fromUtf8(failure.what()));
    }
}
