#pragma once

#include "ui/sale/rail/side_rail.h"

#include <QWidget>

// What the phone layout adds to the rail's values: which modules sit on the bar (the rest go to
// the "Más" screen) and whether anything failed to reach the server.
struct PhoneNavSpec
{
    RailSpec rail{};
    std::vector<SaleAction> barActions{};
    bool syncFailed = false;
    std::function<void()> openMore{};
};

// The dark bar across the bottom of a phone-sized window: "Vender", the bar's modules, "Más".
QWidget *buildPhoneNav(const PhoneNavSpec &spec);

// The phone's "Más" screen: the sync state and the cashier, the modules not on the bar, the
// settings and the exits.
QWidget *buildPhoneMore(const PhoneNavSpec &spec);
