#pragma once

#include "app/account/account_records.h"
#include "app/core/app_export.h"
#include "app/core/json.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CloudClient;

// Formats and rules of a member's usage bill.
namespace bill {

inline constexpr int pageSize = 50;

// Micro-yuan as yuan with exactly six decimals; null (or missing) counts as 0.
[[nodiscard]] QString amount(const Json &micros);
// Milliseconds since 1970 (UTC) in Beijing time, "yyyy-MM-dd HH:mm:ss" (UTC+8, no daylight saving).
[[nodiscard]] QString time(qint64 created);
// The Chinese label of a request kind or state; other values are shown as they come.
[[nodiscard]] QString kindLabel(const Json &kind);
[[nodiscard]] QString stateLabel(const Json &state);
// The billing call for one page; the member id travels as an encoded query component.
[[nodiscard]] QString path(const QString &memberId, int page);

} // namespace bill

// One member's bill, page by page: the state the bill page shows. Only one page
// loads at a time; while it loads the previous page stays as it was.
class APP_EXPORT MemberBill final : public QObject {
    Q_OBJECT
public:
    // The client is the app's one cloud client, which outlives every page.
    MemberBill(CloudClient &client, QString memberId, QObject *parent = nullptr);

    // The last page that loaded.
    [[nodiscard]] const std::optional<BillPage> &data() const { return m_data; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] bool loading() const { return m_loading; }
    // The page that data holds, from 0.
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] qint64 total() const { return m_data ? m_data->total : 0; }

    [[nodiscard]] bool canGoBack() const { return !m_loading && m_page != 0; }
    [[nodiscard]] bool canGoForward() const;
    [[nodiscard]] bool canRefresh() const { return !m_loading; }

    // Fetches page `page`; does nothing while a page loads. A failure becomes the
    // error text and keeps the page that was there.
    QCoro::Task<> load(int page);
    // The page is no longer shown: answers still on their way change nothing.
    void dispose();

Q_SIGNALS:
    void pageChanged(); // data and page, together
    void statusChanged(); // loading and error

private:
    CloudClient &m_client;
    QString m_memberId;
    std::optional<BillPage> m_data;
    std::optional<QString> m_error;
    bool m_loading = false;
    int m_page = 0;
    quint64 m_ticket = 0;
};
