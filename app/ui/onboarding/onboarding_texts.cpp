/*
 * Supplies the wizard's fixed Spanish texts and the tiles, with title, subtitle and SVG shapes,
 * that its steps draw. The functions keep no state besides two lists built on first use and then
 * shared by reference. The wizard reads those lists by position, both to pair tiles with switches
 * and steps and to borrow icons for the catalogue step, so their order must be kept.
 */
#include "ui/onboarding/onboarding_texts.h"

QString onboardingStorageProblem(const QString &detail)
{
    // The detail closes the message in parentheses: with "disk full" it ends in "inténtalo de
    // nuevo. (disk full)".
    return QStringLiteral("No se pudo guardar este paso; no se cambió nada. Revisa el espacio del disco e "
                          "inténtalo de nuevo. (")
           + detail + QStringLiteral(")");
}

QString catalogStartSummary(const std::optional<CatalogStart> &start)
{
    // No choice yet is worded like an empty start, so a missing value gives "De cero".
    switch (start.value_or(CatalogStart::empty)) {
    case CatalogStart::baseCatalog:
        return QStringLiteral("Catálogo de abarrotes");
    case CatalogStart::importFile:
        return QStringLiteral("De un archivo");
    case CatalogStart::panel:
        return QStringLiteral("Del panel");
    case CatalogStart::empty:
        break;
    }
    return QStringLiteral("De cero");
}

OnboardingTile businessTypeTile(BusinessType type)
{
    // The prefix keeps these keys apart from those of other steps when the wizard looks for the
    // option that last had the keyboard.
    const QString key = QStringLiteral("giro-") + businessTypeKey(type);
    switch (type) {
    case BusinessType::grocery:
        return {key, businessTypeLabel(type), QStringLiteral("Peso, fiado y mayoreo"),
                QStringLiteral(
                    R"svg(<path d="M3 9l2-5h14l2 5"/><path d="M4 9v11h16V9"/><path d="M9 20v-6h6v6"/>)svg")};
    case BusinessType::stationery:
        return {key, businessTypeLabel(type), QStringLiteral("Sin peso, con fiado"),
                QStringLiteral(R"svg(<path d="M4 20l4-1 11-11-3-3L5 16z"/><path d="M14 6l3 3"/>)svg")};
    case BusinessType::pharmacy:
        return {
            key, businessTypeLabel(type), QStringLiteral("Con caducidades"),
            QStringLiteral(R"svg(<rect x="3" y="8" width="18" height="8" rx="4"/><path d="M12 8v8"/>)svg")};
    case BusinessType::clothing:
        return {key, businessTypeLabel(type), QStringLiteral("Sin peso ni granel"),
                QStringLiteral(R"svg(<path d="M8 3l-5 4 3 3 2-1v12h8V9l2 1 3-3-5-4-2 2h-4z"/>)svg")};
    // This type takes its title from the text below instead of businessTypeLabel. Leaving the
    // switch also gives a tile to a value outside the cases.
    case BusinessType::other:
        break;
    }
    return {
        key, QStringLiteral("Otro giro"), QStringLiteral("Eliges cada módulo en el siguiente paso"),
        QStringLiteral(
            R"svg(<path d="M4 6h16M4 12h16M4 18h16"/><circle cx="9" cy="6" r="2"/><circle cx="15" cy="12" r="2"/><circle cx="7" cy="18" r="2"/>)svg")};
}

const std::vector<OnboardingTile> &moduleTiles()
{
    // Order matters: the wizard pairs each position with the same position in its own array of
    // switches, so position 2 toggles wholesale. A moved or added tile needs the same change
    // there. The catalogue step also borrows the icons at 0 and 2.
    static const std::vector<OnboardingTile> tiles{
        {QStringLiteral("modulo-inventario"), QStringLiteral("Inventario"),
         QStringLiteral("Existencias y conteos"),
         QStringLiteral(
             R"svg(<path d="M21 8 12 3 3 8v8l9 5 9-5z"/><path d="M3 8l9 5 9-5"/><path d="M12 13v8"/>)svg")},
        {QStringLiteral("modulo-fiado"), QStringLiteral("Fiado"), QStringLiteral("Cuentas de clientes"),
         QStringLiteral(R"svg(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4 4-6 8-6s8 2 8 6"/>)svg")},
        {QStringLiteral("modulo-mayoreo"), QStringLiteral("Mayoreo"), QStringLiteral("Precio por volumen"),
         QStringLiteral(R"svg(<path d="M3 12V3h9l9 9-9 9z"/><circle cx="8" cy="8" r="1.5"/>)svg")},
        {QStringLiteral("modulo-turnos"), QStringLiteral("Turnos y corte"),
         QStringLiteral("Abrir y cerrar caja"),
         QStringLiteral(R"svg(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/>)svg")},
        {QStringLiteral("modulo-clientes"), QStringLiteral("Clientes"), QStringLiteral("Datos y facturas"),
         QStringLiteral(R"svg(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4 4-6 8-6s8 2 8 6"/>)svg")},
        {QStringLiteral("modulo-proveedores"), QStringLiteral("Proveedores"),
         QStringLiteral("Pedidos y pagos"),
         QStringLiteral(
             R"svg(<path d="M3 6h11v10H3zM14 10h4l3 3v3h-7"/><circle cx="7" cy="18" r="2"/><circle cx="17" cy="18" r="2"/>)svg")},
    };
    return tiles;
}

const std::vector<OnboardingTile> &sideSteps()
{
    // One entry per OnboardingStep value, in the same order, because the wizard marks the entry at
    // the step number minus one. Key and subtitle stay empty since rebuild reads just icon and
    // title. The catalogue step borrows the icons at 3 and 4.
    static const std::vector<OnboardingTile> steps{
        {{},
         QStringLiteral("Tu tienda"),
         {},
         QStringLiteral(
             R"svg(<path d="M3 9l2-5h14l2 5"/><path d="M4 9v11h16V9"/><path d="M9 20v-6h6v6"/>)svg")},
        {{},
         QStringLiteral("Giro"),
         {},
         QStringLiteral(R"svg(<path d="M3 12V3h9l9 9-9 9z"/><circle cx="8" cy="8" r="1.5"/>)svg")},
        {{},
         QStringLiteral("Módulos"),
         {},
         QStringLiteral(
             R"svg(<rect x="4" y="4" width="7" height="7"/><rect x="13" y="4" width="7" height="7"/><rect x="4" y="13" width="7" height="7"/><rect x="13" y="13" width="7" height="7"/>)svg")},
        {{},
         QStringLiteral("Monedas"),
         {},
         QStringLiteral(
             R"svg(<rect x="3" y="6" width="18" height="12" rx="2"/><circle cx="12" cy="12" r="3"/>)svg")},
        {{},
         QStringLiteral("Catálogo"),
         {},
         QStringLiteral(R"svg(<path d="M4 5v14M7 5v14M10 5v14M14 5v14M17 5v14M20 5v14"/>)svg")},
        {{}, QStringLiteral("Listo"), {}, QStringLiteral(R"svg(<path d="M5 12l5 5 9-10"/>)svg")},
    };
    return steps;
}
