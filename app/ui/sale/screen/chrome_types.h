#pragma once

// The way out the cashier asks for from the sale screen; the shell confirms it and carries it out.
enum class SaleExit {
    pause,
    signOut,
    switchCashier,
};

// The two looks of the sync state inside the navigation chrome.
enum class RailSyncStyle {
    icon, // collapsed rail
    row,  // expanded rail and the phone's "Más" screen
};
