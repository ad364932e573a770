#include "app/ui/theme.h"

#include "app/platform/ui_font.h"
#include "app/ui/focus_ring.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>

#include <array>

namespace theme {

namespace {

Mode currentMode = Mode::light;

// Every colour a style sheet may name. The first entry with a light value wins.
constexpr std::array sheetColours {
    seed, surface, surfaceDim, darkGreen, primaryContainer, onPrimaryContainer, outline, mutedText, error,
    errorContainer, card, text, paleGreen, seedHover, faintOutline, divider, cardOutline, disabledFill,
    disabledText, disabledCard, pendingText, switchTrack, strongOutline, recording, warning,
    // Used by style sheets only.
    Colour { 0xFFBFE3D9, 0xFF2A5C53 }, // a hovered chip
    Colour { 0xFFE3EEEA, 0xFF26332F }, // a chosen chip that cannot be changed
    Colour { 0xFFFFEEE7, 0xFF4A2A20 }, // the notice box
    Colour { 0xFF8B4933, 0xFFFFB59E }, // its text
    Colour { 0xFFEEF2EE, 0xFF232A28 }, // a read-only field
    Colour { 0xFFC3D1CC, 0xFF45524E }, // a scroll handle
};

// The shown value of a light colour named in a sheet; unknown colours stay.
QString shownName(const QString &lightName, bool forText)
{
    const QRgb light = QColor(lightName).rgba();
    for (const Colour &colour : sheetColours) {
        if (colour.light() == light)
            return QColor(forText ? colour.darkText() : colour.darkFill()).name();
    }
    return lightName;
}

} // namespace

Mode mode()
{
    return currentMode;
}

void setMode(Mode mode)
{
    currentMode = mode;
}

QStringList fontFamilies()
{
    QStringList families { QString::fromUtf8(uiFontFamily()) };
    for (const char *family : uiFallbackFontFamilies())
        families.append(QString::fromUtf8(family));
    return families;
}

QString styled(const QString &sheet)
{
    if (currentMode == Mode::light)
        return sheet;
    // A declaration ("name: value") and the colours in its value.
    static const QRegularExpression declaration(QStringLiteral("([A-Za-z-]+)\\s*:\\s*([^;{}]*)"));
    static const QRegularExpression hex(QStringLiteral("#[0-9A-Fa-f]{6}\\b|\\bwhite\\b"));
    QString result;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch &match : declaration.globalMatch(sheet)) {
        const bool forText = match.capturedView(1).compare(QLatin1String("color"), Qt::CaseInsensitive) == 0;
        QString value = match.captured(2);
        for (qsizetype at = 0;;) {
            const QRegularExpressionMatch colour = hex.match(value, at);
            if (!colour.hasMatch())
                break;
            // White text stays white: it sits on a fill that stays deep.
            const bool white = colour.captured() == QLatin1String("white");
            const QString shown = white ? (forText ? colour.captured() : QColor(card.darkFill()).name())
                                        : shownName(colour.captured(), forText);
            value.replace(colour.capturedStart(), colour.capturedLength(), shown);
            at = colour.capturedStart() + shown.size();
        }
        result += QStringView(sheet).mid(copied, match.capturedStart(2) - copied);
        result += value;
        copied = match.capturedEnd(2);
    }
    result += QStringView(sheet).mid(copied);
    return result;
}

void apply(QApplication &application)
{
    // Fusion paints every control from the palette, as on Linux; Windows' own style draws
    // spin boxes and check boxes white in the dark look, with the dark look's pale text.
    if (application.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        application.setStyle(QStringLiteral("Fusion"));
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPointSize(10);
    application.setFont(font);
    if (!application.findChild<FocusRings *>(QString(), Qt::FindDirectChildrenOnly))
        new FocusRings(&application);

    QPalette palette = application.palette();
    palette.setColor(QPalette::Window, QColor(surface.fill()));
    palette.setColor(QPalette::Base, QColor(card.fill()));
    palette.setColor(QPalette::Highlight, QColor(seed.fill()));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Button, QColor(primaryContainer.fill()));
    palette.setColor(QPalette::ButtonText, QColor(onPrimaryContainer.text()));
    palette.setColor(QPalette::WindowText, QColor(text.text()));
    palette.setColor(QPalette::Text, QColor(text.text()));
    palette.setColor(QPalette::PlaceholderText, QColor(mutedText.text()));
    palette.setColor(QPalette::Link, QColor(seed.text()));
    if (currentMode == Mode::dark) {
        // The roles the light scheme leaves to the style, which derives them for a light page.
        palette.setColor(QPalette::AlternateBase, QColor(surfaceDim.fill()));
        palette.setColor(QPalette::ToolTipBase, QColor(card.fill()));
        palette.setColor(QPalette::ToolTipText, QColor(text.text()));
        palette.setColor(QPalette::BrightText, Qt::white);
        palette.setColor(QPalette::LinkVisited, QColor(seedHover.text()));
        palette.setColor(QPalette::Light, QColor(0xFF3A4744));
        palette.setColor(QPalette::Midlight, QColor(0xFF2D3735));
        palette.setColor(QPalette::Mid, QColor(0xFF232B29));
        palette.setColor(QPalette::Dark, QColor(surfaceDim.fill()));
        palette.setColor(QPalette::Shadow, Qt::black);
        for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
            palette.setColor(QPalette::Disabled, role, QColor(disabledText.text()));
    }
    application.setPalette(palette);

    // Text fields: filled white, outlined, 14-pixel corners, 16-pixel padding.
    application.setStyleSheet(styled(
        QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit[editable=\"true\"] {"
                       " background: white; border: 1px solid #B9C8C2; border-radius: 14px; padding: 16px; }"
                       "QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid #28776B; }"
                       // A field that cannot be changed should not look like one that can.
                       "QLineEdit:read-only { background: #EEF2EE; color: #5B6B66; }"
                       // Scroll bars: a slim rounded handle on a clear track, no arrow buttons.
                       "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
                       "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }"
                       "QScrollBar::handle { background: #C3D1CC; border-radius: 3px; margin: 2px; }"
                       "QScrollBar::handle:vertical { min-height: 32px; }"
                       "QScrollBar::handle:horizontal { min-width: 32px; }"
                       "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: #8FA8A0; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")));
}

} // namespace theme
