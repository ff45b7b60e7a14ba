#pragma once

#include "ui/design/buttons/l_tap.h"

#include <QColor>
#include <QString>

class QBoxLayout;

// The rail's palette: the chrome is dark whatever the page behind it.
namespace rail_colours {
constexpr QRgb chrome = 0xFF0E1A2E;
constexpr QRgb hover = 0xFF1A2942;
constexpr QRgb selected = 0xFF1E3050;
constexpr QRgb idleInk = 0xFF9AA7BE;
constexpr QRgb brandBlue = 0xFF0066FF;
constexpr QRgb signalsPressed = 0xFF0047B3;
constexpr QRgb divider = 0xFF24344F;
} // namespace rail_colours

// Which edge carries a selected tile's accent bar.
enum class RailAccent { left, top, ring };

// One tappable tile of the chrome: a fill, and when selected a highlight that shows where the
// cashier is. A selected tile ignores taps unless it is given an action anyway.
class RailTile final : public LTapSurface
{
    Q_OBJECT

public:
    RailTile(const QString &key, QRgb fill, bool selected, RailAccent accent, QWidget *parent = nullptr);

    bool isSelected() const { return isChecked(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb _fill;
    RailAccent _accent;
};

// The white pill with the count of pending suggestions, or none at 0.
QWidget *railCountBadge(int count);

// The line drawing of an entry: each module its own, a two-by-two grid for any other id.
const QString &railIcon(const QString &id);
const QString &railGearIcon();
