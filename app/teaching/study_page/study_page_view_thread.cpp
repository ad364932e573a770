/*
 * Turns the requests of the thread's cards into page operations, share actions and dialogs. Cards
 * name their turn by its index in the page's turns, which is looked up when the request arrives.
 * The share controls are captured by reference, so they have to live as long as these connections.
 */
#include "app/teaching/study_page/study_page_view.h"

#include "app/teaching/study_page/composer.h"
#include "app/teaching/study_page/evidence_dialog.h"
#include "app/teaching/study_page/share_controls.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/thread/thread_view.h"

// A card acts on its own turn; reading aloud opens it first, as the page reads the opened turn.
void StudyPageView::connectThread(ShareControls &share)
{
    StudyPage *page = m_page.get();
    connect(m_thread, &ThreadView::openRequested, page, &StudyPage::select);
    connect(m_thread, &ThreadView::copyRequested, page,
        [page, &share](int index) { share.copyTurn(page->turns().at(std::size_t(index))); });
    connect(m_thread, &ThreadView::exportRequested, page, [page, &share](int index, bool pdf) {
        share.exportTurn(page->turns().at(std::size_t(index)),
            pdf ? ShareControls::Format::pdf : ShareControls::Format::markdown);
    });
    connect(m_thread, &ThreadView::readRequested, page, [page](int index) {
        page->select(index);
        // Reading follows only if the selection really moved to this turn; otherwise readCurrent()
        // would read a different one.
        if (page->selectedIndex() == index)
            page->readCurrent();
    });
    connect(m_thread, &ThreadView::evidenceRequested, page, [this, page](const Evidence &evidence) {
        auto *dialog = new EvidenceDialog(evidence, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &EvidenceDialog::readBookRequested, page,
            [page](const QString &bookId, int bookPage, const QString &passage) {
                page->readBook(bookId, bookPage, passage);
            });
        dialog->open();
    });
    connect(m_thread, &ThreadView::editLastRequested, page, [this, page] {
        // editLast() fills the question field first, so the focus lands on text ready to edit.
        page->editLast();
        m_composer->focusQuestion();
    });
    connect(m_thread, &ThreadView::regenerateRequested, page, [page] { page->regenerate(); });
}
