/*
 * Looks up the inline SVG drawing for an icon name and has it rendered in the requested colour.
 */
#include "app/teaching/study_page/answer_icons.h"

#include "app/ui/line_icon.h"

namespace {

// 24-unit line drawings; "@" stands for the colour.
const char *shape(AnswerIcon which)
{
    // There is no default label, so a compiler that checks switches can report an enumerator
    // without a drawing. The strings are literals, so the returned pointer stays valid.
    switch (which) {
    case AnswerIcon::factCheck:
        return R"(<path d="M4 6h12M4 11h9M4 16h5"/><path d="M12.5 17.5l3 3 5.5-6.5"/>)";
    case AnswerIcon::book:
        return R"(<path d="M5 5.5A2.5 2.5 0 0 1 7.5 3H19v14H7.5A2.5 2.5 0 0 0 5 19.5z"/>)"
               R"(<path d="M5 19.5A1.5 1.5 0 0 0 6.5 21H19v-4"/><path d="M9 7.5h6"/>)";
    case AnswerIcon::lightBulb:
        return R"(<path d="M9 18h6M10 21h4"/>)"
               R"(<path d="M12 3a6 6 0 0 0-3.6 10.8c.7.5 1.1 1.3 1.1 2.1V16h5v-.1c0-.8.4-1.6 1.1-2.1A6 6 0 0 0 12 3z"/>)";
    case AnswerIcon::handTap:
        // Adjacent literals join without a separator. The second piece ends inside the path data
        // and the third goes on with a new "l" command, so the split is harmless.
        return R"(<path d="M10 12V6.5a1.5 1.5 0 0 1 3 0V12"/>)"
               R"(<path d="M13 11.5a1.5 1.5 0 0 1 3 0v1a1.5 1.5 0 0 1 3 0V16a5 5 0 0 1-5 5h-1.3a5 5 0 0 1-4-2)"
               R"(l-2.9-3.8a1.4 1.4 0 0 1 2.2-1.8L10 15"/><path d="M7.5 7.5a4.5 4.5 0 0 1 8 0"/>)";
    case AnswerIcon::cardStack:
        return R"(<rect x="3" y="9" width="14" height="12" rx="2"/><path d="M7 6h11a2 2 0 0 1 2 2v9"/>)"
               R"(<path d="M10 3h9a3 3 0 0 1 3 3v7"/>)";
    case AnswerIcon::quiz:
        // The dot is filled in the icon's colour and has no stroke, which would enlarge it.
        return R"(<rect x="4" y="3" width="16" height="18" rx="2.5"/>)"
               R"(<path d="M9.5 9.5a2.5 2.5 0 1 1 3.6 2.2c-.7.4-1.1.9-1.1 1.6v.7"/>)"
               R"(<circle cx="12" cy="17.3" r="0.9" fill="@" stroke="none"/>)";
    // The chevron runs from (6,9) down to (12,15) and up to (18,9); collapse is its mirror image.
    case AnswerIcon::expand:
        return R"(<path d="M6 9l6 6 6-6"/>)";
    case AnswerIcon::collapse:
        return R"(<path d="M6 15l6-6 6 6"/>)";
    }
    return "";
}

} // namespace

QIcon answerIcon(AnswerIcon which, const QColor &colour)
{
    return lineIcon(shape(which), colour);
}
