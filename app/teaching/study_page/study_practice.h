#pragma once

class PracticeLog;
class StudyPageView;

// Puts "按此节律练习" beside the quick answer and the lesson, shown when the answer
// selected states a rate; the sessions go to `log`, which outlives the view.
void addPractice(StudyPageView &view, PracticeLog &log);
