#pragma once

#include "app/core/app_export.h"

#include <QString>
#include <QWidget>

class CloudClient;
class MemberBill;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// An administrator's view of one member's usage bill, 50 records a page. The
// first page loads when the page is first shown; closing it drops answers still
// on their way.
class APP_EXPORT MemberBillPage final : public QWidget {
    Q_OBJECT
public:
    MemberBillPage(CloudClient &client, QString memberId, const QString &username, QWidget *parent = nullptr);

    [[nodiscard]] MemberBill &bill() const { return *m_bill; }

Q_SIGNALS:
    // The title bar's back button: the opener closes the page.
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    [[nodiscard]] QWidget *_pageSection();
    void _load(int page);
    void _showStatus();
    void _showPage();

    MemberBill *m_bill;
    bool m_started = false;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_error = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_section = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_empty = nullptr;
    QVBoxLayout *m_items = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_refresh = nullptr;
};
