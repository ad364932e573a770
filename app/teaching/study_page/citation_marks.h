#pragma once

#include "app/core/app_export.h"
#include "app/core/json.h"
#include "app/data/models.h"
#include "app/ui/markdown_view.h"

#include <QString>
#include <QUrl>

#include <optional>

// A lesson's text cites its evidence where it is used: each cited id is a small
// link after the text ("evidence:E1"), named as the evidence list names the item.

[[nodiscard]] APP_EXPORT QUrl citationLink(const QString &id);
// The evidence id a link cites, or none for any other link.
[[nodiscard]] APP_EXPORT std::optional<QString> citedId(const QUrl &link);
// One mark per id of a validated `evidence_ids` list, in its order.
[[nodiscard]] APP_EXPORT QList<EndMark> citationMarks(const Json &ids);

// An entry of the evidence list: "E1  《推拿学》第 12 页 — " and the excerpt's first line,
// cut short with "…" where the excerpt goes on.
[[nodiscard]] APP_EXPORT QString evidenceLine(const Evidence &evidence);
