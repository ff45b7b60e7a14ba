/*
 * Supplies icons as SVG shapes without the enclosing svg element. Each string is built on the
 * first call and lives until the program ends, so callers may hold on to the returned references.
 */
#include "ui/payment/payment_icons.h"

#include <map>

namespace PaymentIcons {

const QString &card()
{
    static const QString icon =
        QStringLiteral(R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 10h18M7 15h4"/>)");
    return icon;
}

const QString &person()
{
    static const QString icon =
        QStringLiteral(R"(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4 4-6 8-6s8 2 8 6"/>)");
    return icon;
}

const QString &backspace()
{
    static const QString icon =
        QStringLiteral(R"(<path d="M9 5h11v14H9l-6-7z"/><path d="M12 9l5 6M17 9l-5 6"/>)");
    return icon;
}

const QString &method(const QString &methodKey)
{
    // Keys must match exactly, including case. The card and credit entries copy the strings of the
    // two functions above, so a change there shows here too.
    static const std::map<QString, QString> icons{
        {QStringLiteral("cash"),
         QStringLiteral(
             R"(<rect x="2" y="6" width="20" height="12" rx="2"/><circle cx="12" cy="12" r="2.5"/>)")},
        {QStringLiteral("card"), card()},
        {QStringLiteral("transfer"), QStringLiteral(R"(<path d="M4 8h15l-4-4M20 16H5l4 4"/>)")},
        {QStringLiteral("voucher"),
         QStringLiteral(R"(<path d="M3 7h18v3a2 2 0 0 0 0 4v3H3v-3a2 2 0 0 0 0-4z"/><path d="M14 7v10"/>)")},
        {QStringLiteral("credit"), person()},
        {QStringLiteral("check"),
         QStringLiteral(R"(<rect x="3" y="6" width="18" height="12" rx="1"/><path d="M6 14h7M15 10h3"/>)")}};
    // Static because a reference to it is returned; an unknown key yields this empty string.
    static const QString none;
    const auto found = icons.find(methodKey);
    return found == icons.end() ? none : found->second;
}

} // namespace PaymentIcons
