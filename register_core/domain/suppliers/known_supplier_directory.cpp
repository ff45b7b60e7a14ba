/*
 * Keeps the supplier directory as a table of string literals and serves it as Qt values. The first
 * call to knownSupplierDirectory() has buildDirectory() walk the table from top to bottom and
 * convert each row; later calls return the vector made then. Adding, moving or correcting a
 * supplier therefore means editing only the table, and the position of a row decides its position
 * in the result.
 */
#include "domain/suppliers/known_supplier.h"

#include <array>

namespace {

// A row only points at string literals, which live as long as the program, so nothing here owns or
// frees memory.
struct Entry
{
    // Name and category are converted without a null test, so each row must give both.
    const char *name;
    const char *legalName; // nullptr when the company's legal name is not listed
    const char *category;
    // A sixth alias in one row does not compile until this size is raised.
    std::array<const char *, 5> aliases; // unused places stay nullptr
};

// Kept in this order on purpose: it breaks ties between suggestions.
const Entry entries[] = {
    {"Bimbo", "Bimbo, S.A. de C.V.", "Pan de caja, bollería", {"Grupo Bimbo", "Wonder", "Tía Rosa"}},
    {"Marinela", "Bimbo, S.A. de C.V.", "Pastelitos y galletas", {"Gansito", "Pingüinos", "Bimbo"}},
    {"Barcel", "Barcel, S.A. de C.V.", "Botanas", {"Takis", "Runners", "Bimbo"}},
    {"Sabritas",
     "Sabritas, S. de R.L. de C.V.",
     "Papas y botanas",
     {"PepsiCo", "Doritos", "Cheetos", "Ruffles"}},
    {"Gamesa", "Gamesa, S. de R.L. de C.V.", "Galletas", {"PepsiCo", "Emperador", "Marías"}},
    {"Quaker", nullptr, "Avena y cereales", {"PepsiCo"}},
    {"Coca-Cola FEMSA",
     "Coca-Cola FEMSA, S.A.B. de C.V.",
     "Refrescos, agua y jugos",
     {"Coca Cola", "KOF", "Ciel", "Del Valle"}},
    {"Arca Continental",
     "Arca Continental, S.A.B. de C.V.",
     "Refrescos, agua y jugos",
     {"Coca Cola", "Topo Chico", "Bokados"}},
    {"Pepsi (GEPP)",
     "Grupo Gepp, S.A.P.I. de C.V.",
     "Refrescos y agua",
     {"Pepsi", "Gepp", "Epura", "Electropura"}},
    {"Peñafiel", nullptr, "Agua mineral y refrescos", {"Keurig Dr Pepper"}},
    {"Jumex", "Grupo Jumex, S.A. de C.V.", "Jugos y néctares", {"Grupo Jumex", "Bida"}},
    {"Bonafont", "Bonafont, S.A. de C.V.", "Agua purificada", {"Danone"}},
    {"Lala", "Grupo Lala, S.A.B. de C.V.", "Leche, yogur y quesos", {"Grupo Lala", "Nutri Leche"}},
    {"Alpura", "Ganaderos Productores de Leche Pura, S.A.P.I. de C.V.", "Leche, crema y yogur", {}},
    {"Santa Clara", nullptr, "Leche y helados", {"Coca Cola"}},
    {"Danone", "Danone de México, S.A. de C.V.", "Yogur y postres", {"Danonino", "Activia", "Oikos"}},
    {"Yakult", "Yakult, S.A. de C.V.", "Leche fermentada", {}},
    {"Nestlé",
     "Nestlé México, S.A. de C.V.",
     "Café, leche en polvo, chocolate",
     {"Nescafé", "Carnation", "La Lechera"}},
    {"Sigma Alimentos",
     "Sigma Alimentos, S.A. de C.V.",
     "Carnes frías y quesos",
     {"FUD", "San Rafael", "Chimex", "Sigma"}},
    {"Zwan", nullptr, "Carnes frías", {"Qualtia"}},
    {"Bachoco", "Industrias Bachoco, S.A.B. de C.V.", "Pollo y huevo", {}},
    {"San Juan", "Proteína Animal, S.A. de C.V.", "Huevo", {"Huevo San Juan"}},
    {"Grupo Modelo",
     "Cervecería Modelo de México, S. de R.L. de C.V.",
     "Cerveza",
     {"Corona", "Victoria", "Modelo", "AB InBev"}},
    {"Heineken México",
     "Cervecería Cuauhtémoc Moctezuma, S.A. de C.V.",
     "Cerveza",
     {"Tecate", "Indio", "XX", "Sol", "Cuauhtémoc Moctezuma"}},
    {"Mondelez",
     "Mondelez México, S. de R.L. de C.V.",
     "Galletas, chicles y dulces",
     {"Oreo", "Trident", "Halls", "Ricolino"}},
    {"Ricolino", nullptr, "Dulces y chocolates", {"Mondelez", "Bubulubu", "Kranky"}},
    {"De la Rosa", "Dulces de la Rosa, S.A. de C.V.", "Dulces", {"Mazapán"}},
    {"Kellogg's",
     "Kellogg Company México, S. de R.L. de C.V.",
     "Cereales",
     {"Kellanova", "Zucaritas", "Pringles"}},
    {"La Costeña", "Conservas La Costeña, S.A. de C.V.", "Enlatados y chiles", {}},
    {"Herdez",
     "Grupo Herdez, S.A.B. de C.V.",
     "Salsas, enlatados y mayonesa",
     {"Grupo Herdez", "McCormick", "Doña María"}},
    {"Maseca", "Gruma, S.A.B. de C.V.", "Harina de maíz", {"Gruma", "Mission"}},
    {"Unilever",
     "Unilever de México, S. de R.L. de C.V.",
     "Limpieza e higiene",
     {"Holanda", "Knorr", "Dove", "Rexona"}},
    {"Procter & Gamble", nullptr, "Limpieza e higiene", {"P&G", "Ariel", "Downy", "Pampers"}},
    {"Colgate-Palmolive",
     "Colgate-Palmolive, S.A. de C.V.",
     "Higiene personal y limpieza",
     {"Colgate", "Palmolive", "Fabuloso"}},
    {"Kimberly-Clark",
     "Kimberly-Clark de México, S.A.B. de C.V.",
     "Papel higiénico, servilletas, pañales",
     {"Kleenex", "Pétalo", "Huggies"}},
    {"Grupo Minsa", "Grupo Minsa, S.A.B. de C.V.", "Harina de maíz", {"Minsa"}},
    {"Hielo (fábrica local)", nullptr, "Hielo en bolsa", {}},
    {"Gas LP (distribuidor local)", nullptr, "Cilindros de gas", {}},
};

std::vector<KnownSupplier> buildDirectory()
{
    std::vector<KnownSupplier> directory;
    for (const Entry &entry : entries) {
        // Starts with no legal name and no aliases; the steps below add them where the row has
        // them. The literals hold accented letters, so they must be read as UTF-8: read as
        // Latin-1, each such letter would become two wrong characters.
        KnownSupplier supplier{
            QString::fromUtf8(entry.name), std::nullopt, QString::fromUtf8(entry.category), {}};
        // Leaving the optional empty matters, because suggestKnownSuppliers() tests for its
        // presence before folding or matching the legal name. An empty string here would count as
        // a legal name that is present.
        if (entry.legalName != nullptr) {
            supplier.legalName = QString::fromUtf8(entry.legalName);
        }
        // Looks at all five places and skips the null ones, so a row with three aliases gives a
        // list of exactly three, and a row with none gives an empty list.
        for (const char *alias : entry.aliases) {
            if (alias != nullptr) {
                supplier.aliases.append(QString::fromUtf8(alias));
            }
        }
        // The strings are moved, not copied. Nothing reads the moved-from value, since each round
        // makes a new one.
        directory.push_back(std::move(supplier));
    }
    return directory;
}

} // namespace

const std::vector<KnownSupplier> &knownSupplierDirectory()
{
    // Built on the first call and kept until the program ends. The language makes this
    // initialisation safe when several threads call at once: one builds while the others wait.
    // Because the vector is const it never reallocates, so references to its entries stay valid
    // between calls.
    static const std::vector<KnownSupplier> directory = buildDirectory();
    return directory;
}
