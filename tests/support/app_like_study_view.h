#pragma once

#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"

#include <memory>

class AppState;
class LocalStore;

// A study page view with every button the app puts in its header: review, floating mode
// (a window that could float, never entered), appearance, as well as the view's own.
// The inputs need a store.
[[nodiscard]] std::unique_ptr<StudyPageView> appLikeStudyView(
    StudyPageInputs inputs, AppState &appState, std::shared_ptr<LocalStore> rootStore);
