/*
 * Maps each VoiceIcon to SVG elements drawn in a 24-unit square and leaves the rendering in the
 * asked colour to lineIcon().
 */
#include "app/ui/voice_icons.h"

#include "app/ui/line_icon.h"

namespace {

// 24-unit line drawings; "@" stands for the colour.
const char *shape(VoiceIcon which)
{
    switch (which) {
    case VoiceIcon::microphone:
        return R"(<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7"/>)";
    case VoiceIcon::microphoneFilled:
        // The same outline as the plain microphone with its capsule filled, so a change to one
        // drawing belongs in the other.
        return R"(<rect x="9" y="3" width="6" height="11" rx="3" fill="@"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7"/>)";
    case VoiceIcon::speaker:
        return R"(<path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z"/><path d="M15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11"/>)";
    case VoiceIcon::stop:
        return R"(<rect x="6" y="6" width="12" height="12" rx="2" fill="@"/>)";
    case VoiceIcon::soundWave:
        return R"(<path d="M4 10v4M8 7v10M12 4v16M16 7v10M20 10v4"/>)";
    case VoiceIcon::report:
        return R"(<rect x="5" y="4" width="14" height="17" rx="2"/><path d="M9 3h6v3H9z"/>)"
               R"(<path d="M8.5 11h7M8.5 14.5h7M8.5 18h4"/>)";
    }
    // Reached only by a value outside the enumeration; with no default above, compilers can warn
    // about an icon without a case.
    return "";
}

} // namespace

QIcon voiceIcon(VoiceIcon which, const QColor &colour)
{
    return lineIcon(shape(which), colour);
}
