#include "app/ui/theme.h"

#include "app/platform/ui_font.h"
#include "app/ui/focus_ring.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QRegularExpression>
#include <QWidget>

#include <array>

namespace theme {

namespace {

Mode currentMode = Mode::light;

// The light sheet a widget was given, restyled on every switch.
constexpr const char *lightSheetKey = "palmcraft-light-sheet";

// Every colour a style sheet or a palette may name. The first entry with a value wins:
// `text` comes before `card`, whose dark text value it shares.
constexpr std::array sheetColours {
    seed, surface, surfaceDim, darkGreen, primaryContainer, onPrimaryContainer, outline, mutedText, error,
    errorContainer, text, card, paleGreen, seedHover, faintOutline, divider, cardOutline, disabledFill,
    disabledText, disabledCard, pendingText, switchTrack, strongOutline, recording, warning,
    // Used by style sheets only.
    Colour { 0xFFBFE3D9, 0xFF2A5C53 }, // a hovered chip
    Colour { 0xFFE3EEEA, 0xFF26332F }, // a chosen chip that cannot be changed
    Colour { 0xFFFFEEE7, 0xFF4A2A20 }, // the notice box
    Colour { 0xFF8B4933, 0xFFFFB59E }, // its text
    Colour { 0xFFEEF2EE, 0xFF232A28 }, // a read-only field
    Colour { 0xFFC3D1CC, 0xFF45524E }, // a scroll handle
};

QRgb valueIn(const Colour &colour, Mode mode, bool forText)
{
    return mode == Mode::light ? colour.light() : forText ? colour.darkText() : colour.darkFill();
}

// The roles a palette draws text and icons in; the others are filled areas.
bool textRole(QPalette::ColorRole role)
{
    switch (role) {
    case QPalette::WindowText:
    case QPalette::Text:
    case QPalette::ButtonText:
    case QPalette::BrightText:
    case QPalette::HighlightedText:
    case QPalette::ToolTipText:
    case QPalette::PlaceholderText:
    case QPalette::Link:
    case QPalette::LinkVisited:
        return true;
    default:
        return false;
    }
}

// Only the roles the widget set itself: the others come from its parent, already switched.
QPalette remappedPalette(const QPalette &palette, Mode from, Mode to)
{
    QPalette own;
    const QPalette::ResolveMask mask = palette.resolveMask();
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (!(mask & (QPalette::ResolveMask(1) << (role + QPalette::NColorRoles * group))))
                continue;
            const auto colourGroup = QPalette::ColorGroup(group);
            const auto colourRole = QPalette::ColorRole(role);
            own.setColor(colourGroup, colourRole,
                remapped(palette.color(colourGroup, colourRole), from, to, textRole(colourRole)));
        }
    }
    return own;
}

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

void setSheet(QWidget &widget, const QString &lightSheet)
{
    widget.setProperty(lightSheetKey, lightSheet);
    widget.setStyleSheet(styled(lightSheet));
}

QColor remapped(const QColor &colour, Mode from, Mode to, bool forText)
{
    // White text sits on a fill that stays deep, in either mode.
    if (from == to || (forText && colour == Qt::white))
        return colour;
    const QRgb shown = colour.rgba();
    for (const Colour &scheme : sheetColours) {
        if (valueIn(scheme, from, forText) == shown)
            return QColor::fromRgba(valueIn(scheme, to, forText));
    }
    return colour;
}

void apply(QApplication &application)
{
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPointSize(10);
    application.setFont(font);
    if (!application.findChild<FocusRings *>(QString(), Qt::FindDirectChildrenOnly))
        new FocusRings(&application);

    // Built on the palette the application started with, so that a switch back to light
    // leaves none of the roles only the dark scheme sets.
    static const QPalette started = application.palette();
    QPalette palette = started;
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

void switchMode(QApplication &application, Mode to)
{
    const Mode from = currentMode;
    if (from == to)
        return;
    currentMode = to;
    apply(application);
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        const QVariant sheet = widget->property(lightSheetKey);
        if (sheet.isValid())
            widget->setStyleSheet(styled(sheet.toString()));
    }
    // After every sheet: a sheet set above a widget polishes it again, giving back the
    // palette it had when first polished.
    for (QWidget *widget : widgets) {
        if (widget->testAttribute(Qt::WA_SetPalette))
            widget->setPalette(remappedPalette(widget->palette(), from, to));
        widget->update();
    }
}

} // namespace theme
