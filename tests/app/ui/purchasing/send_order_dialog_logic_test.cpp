/*
 * Checks the choice behind the send dialog without widgets: which channels are offered, which
 * recipient is proposed and what submit() hands over. The proposal comes from the supplier's phone
 * or e-mail by channel until something is typed. submit() then gives a trimmed request, or nothing
 * and an error to show.
 */
#include "ui/purchasing/send_order_dialog_logic.h"

#include <gtest/gtest.h>

TEST(SendOrderChoice, withoutEmailOnlyWhatsappAndPrintedStartingOnWhatsappWithThePhone)
{
    SendOrderChoice choice(false, QStringLiteral("55 1234 5678"), QStringLiteral("ventas@lala.mx"));
    EXPECT_EQ(choice.channels(), (std::vector<PurchaseOrderChannel>{PurchaseOrderChannel::whatsapp,
                                                                    PurchaseOrderChannel::printed}));
    EXPECT_EQ(choice.via(), PurchaseOrderChannel::whatsapp);
    EXPECT_EQ(choice.to(), QStringLiteral("55 1234 5678"));
    // The dialog says why there is no e-mail rather than leave it out silently.
    EXPECT_EQ(
        choice.emailUnavailableNote(),
        QStringLiteral("El correo sale del servidor de tu negocio, y esta caja no está conectada a uno."));
    EXPECT_EQ(SendOrderChoice(true, std::nullopt, std::nullopt).emailUnavailableNote(), std::nullopt);
}

TEST(SendOrderChoice, theRecipientFollowsTheChannelUntilTyped)
{
    SendOrderChoice choice(true, QStringLiteral("55 1234 5678"), QStringLiteral("ventas@lala.mx"));
    EXPECT_EQ(choice.channels().front(), PurchaseOrderChannel::email);
    EXPECT_EQ(choice.to(), QStringLiteral("ventas@lala.mx"));
    choice.switchTo(PurchaseOrderChannel::whatsapp);
    EXPECT_EQ(choice.to(), QStringLiteral("55 1234 5678"));
    choice.switchTo(PurchaseOrderChannel::email);
    EXPECT_EQ(choice.to(), QStringLiteral("ventas@lala.mx"));
    // From here the typed text wins: it stays even on WhatsApp, where the phone was proposed
    // before.
    choice.type(QStringLiteral("pedidos@lala.mx"));
    choice.switchTo(PurchaseOrderChannel::whatsapp);
    EXPECT_EQ(choice.to(), QStringLiteral("pedidos@lala.mx"));
}

TEST(SendOrderChoice, anEmailNeedsAnAtAndABlankRecipientIsNone)
{
    // A supplier with neither phone nor e-mail gives an empty proposal, not an error; the check
    // comes with submit().
    SendOrderChoice choice(true, std::nullopt, std::nullopt);
    EXPECT_EQ(choice.to(), QString());
    choice.type(QStringLiteral("ventas.lala.mx"));
    EXPECT_FALSE(choice.submit());
    EXPECT_EQ(choice.error(), QStringLiteral("Captura un correo válido"));
    choice.type(QStringLiteral("  ventas@lala.mx "));
    const std::optional<SendOrderRequest> mail = choice.submit();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->to, QStringLiteral("ventas@lala.mx"));
    // A submit that succeeds also clears the error of the one before.
    EXPECT_FALSE(choice.error());

    choice.switchTo(PurchaseOrderChannel::printed);
    // Printed needs no recipient, so blanks pass here and become no value, not an empty text.
    choice.type(QStringLiteral("   "));
    const std::optional<SendOrderRequest> paper = choice.submit();
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->via, PurchaseOrderChannel::printed);
    EXPECT_FALSE(paper->to);
}
