#pragma once

#include "domain/base/timestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

// How the navigation chrome frames the sale screen at one window width.
enum class RailLayout {
    phone,   // the bottom bar
    beside,  // the rail at the left of the content
    overlay, // the expanded rail floating over a veil
};

struct RailPlacement
{
    RailLayout layout = RailLayout::beside;
    bool collapsed = true;

    bool operator==(const RailPlacement &) const = default;
};

// The rail's collapsed-or-expanded choice: none until the cashier makes one, then kept across
// changes of width for as long as the sale screen lives.
class RailChoice final
{
public:
    RailPlacement placementAt(int width) const;
    // The toggle flips the rail as it is shown, whatever the choice was.
    void toggleAt(int width);
    // Picking anything on a floating rail folds it away; a rail beside the content stays as it is.
    void pickedAt(int width);
    std::optional<bool> collapsed() const { return _collapsed; }

private:
    std::optional<bool> _collapsed;
};

namespace rail_texts {
// "Caja 1 · 12:05 a. m." in local time, or "Sin turno" without a shift.
QString personDetail(const QString &registerLabel, std::optional<Timestamp> shiftStart);
// Two letters for the avatar square: "?" for a blank name.
QString initials(const QString &name);
// The second line of a module row of the phone's "Más" screen.
QString moreSubtitle(const QString &id);
} // namespace rail_texts

// A key cap beside an entry only on an expanded desk rail, and never for a shifted key.
bool railShowsKeyHint(bool hintsOn, int width, const std::optional<QString> &keyLabel);

// Whether a tab of the phone bar is selected: "more" also stands for every section the bar has
// no tab of, such as a module opened from the "Más" screen.
bool phoneTabSelected(const QString &tabId, const QString &current, const QStringList &barIds);
