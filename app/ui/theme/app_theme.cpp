#include "ui/theme/app_theme.h"

#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_scroll_bar_style.h"
#include "ui/design/tokens/l_tokens.h"

#include <QApplication>

namespace {

constexpr QRgb placeholder = 0xFF9AA7BE;

} // namespace

QPalette AppTheme::palette()
{
    QPalette palette;
    const QColor ink = QColor::fromRgba(LPalette::ink);
    const QColor white = QColor::fromRgba(LPalette::surface);
    palette.setColor(QPalette::Window, QColor::fromRgba(LPalette::page));
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, white);
    palette.setColor(QPalette::AlternateBase, QColor::fromRgba(LPalette::page));
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Button, white);
    palette.setColor(QPalette::Highlight, QColor::fromRgba(LPalette::accent));
    palette.setColor(QPalette::HighlightedText, white);
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(placeholder));
    palette.setColor(QPalette::ToolTipBase, QColor::fromRgba(LPalette::navy));
    palette.setColor(QPalette::ToolTipText, white);
    return palette;
}

QString AppTheme::fieldStyleSheet()
{
    // The design's fields: a quiet fill that stands out from the page, white with the accent ring
    // while typing. The page's own colour made the boxes invisible but for their hints.
    return QStringLiteral("QLineEdit { background: %1; border: 1.5px solid transparent; border-radius: 8px;"
                          " padding: 8px 10px; color: %2; }"
                          "QLineEdit:focus { background: %3; border: 1.5px solid %4; }")
        .arg(QColor::fromRgba(LPalette::quietFill).name(), QColor::fromRgba(LPalette::ink).name(),
             QColor::fromRgba(LPalette::surface).name(), QColor::fromRgba(LPalette::accent).name());
}

void AppTheme::apply()
{
    // Before the palette: a new style hands the application its own standard palette.
    QApplication::setStyle(new LScrollBarStyle);
    QApplication::setPalette(palette());
    QApplication::setFont(lFont(14));
}
