#pragma once

#include "app/teaching/study_page/study_page.h"

#include <memory>
#include <vector>

// A study page's inputs for the pictures: the account "demo", no account screen and no
// textbook to open, answers from `service`, and the turns given.
[[nodiscard]] inline StudyPageInputs demoStudyInputs(
    std::unique_ptr<TeachingService> service, std::vector<StudyTurn> history = {})
{
    StudyPageInputs inputs;
    inputs.userId = QStringLiteral("demo");
    inputs.openAccount = []() -> QCoro::Task<> { co_return; };
    inputs.openBook = [](const QString &, int, const QString &) {};
    inputs.service = std::move(service);
    inputs.history = std::move(history);
    return inputs;
}
