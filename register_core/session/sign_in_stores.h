#pragma once

class CashierRepository;
class Clock;
struct Identity;

// What the sign-in screen reads of the open register: the people who may sign in here.
struct SignInStores
{
    CashierRepository &cashiers;
    // The branch and register the candidates and the sign-in are asked for.
    const Identity &identity;
    const Clock &clock;
};
