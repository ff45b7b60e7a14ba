#pragma once

#include "domain/business/cashier.h"
#include "ui/design/buttons/l_tap.h"

#include <functional>
#include <optional>

class AppLocalizations;
class QGridLayout;
class StaffTexts;

struct StaffTileActions
{
    std::function<void()> onOpen{};
    std::function<void()> onChangePin{};
    std::function<void()> onToggleActive{};
};

// One person of the staff list. A tap anywhere opens the person; its buttons stand beside the texts
// from 520 wide, below them when narrower.
class StaffTile final : public LTapSurface
{
    Q_OBJECT

public:
    StaffTile(const Cashier &person, const std::optional<QString> &ownerName, const AppLocalizations &l10n,
              const StaffTexts &texts, StaffTileActions actions, QWidget *parent = nullptr);

    static constexpr int wideWidth = 520;
    bool buttonsBeside() const { return _beside; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A narrow list may squeeze the tile: below the wide width its buttons move under the texts.
    QSize minimumSizeHint() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeButtons(bool beside);

    QGridLayout *_layout;
    QWidget *_buttons;
    bool _beside = true;
};
