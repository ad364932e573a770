#include "app/ui/theme.h"

#include "app/platform/ui_font.h"
#include "app/ui/focus_ring.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

namespace theme {

QStringList fontFamilies()
{
    QStringList families { QString::fromUtf8(uiFontFamily()) };
    for (const char *family : uiFallbackFontFamilies())
        families.append(QString::fromUtf8(family));
    return families;
}

void apply(QApplication &application)
{
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPointSize(10);
    application.setFont(font);
    if (!application.findChild<FocusRings *>(QString(), Qt::FindDirectChildrenOnly))
        new FocusRings(&application);

    QPalette palette = application.palette();
    palette.setColor(QPalette::Window, QColor(surface));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(seed));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Button, QColor(primaryContainer));
    palette.setColor(QPalette::ButtonText, QColor(onPrimaryContainer));
    palette.setColor(QPalette::WindowText, QColor(0xFF1A1C1B));
    palette.setColor(QPalette::Text, QColor(0xFF1A1C1B));
    palette.setColor(QPalette::PlaceholderText, QColor(mutedText));
    palette.setColor(QPalette::Link, QColor(seed));
    application.setPalette(palette);

    // Text fields: filled white, outlined, 14-pixel corners, 16-pixel padding.
    application.setStyleSheet(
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
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
}

} // namespace theme
