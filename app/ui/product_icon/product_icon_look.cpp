/*
 * Chooses a silhouette and colours for a product by searching its folded description and
 * department for word fragments. The rules run in a fixed order and the first match wins: a few
 * strong description words, then the department, then the description in general, and last the
 * label look. Looks are constants handed out by reference, so callers need not copy them. Card
 * colours are reached from the chosen look through the file name of its asset, which ties the
 * asset names to the colour table.
 */
#include "ui/product_icon/product_icon_look.h"

#include "domain/catalog/product.h"

#include <QStringView>

#include <array>
#include <initializer_list>

namespace {

const ProductIconLook waterJug{"assets/products/garrafon.svg",
                               "M12 3c3.5 4.5 6 7.5 6 10.5a6 6 0 0 1-12 0C6 10.5 8.5 7.5 12 3z", 0x2E86C1,
                               0xEAF7FF};
const ProductIconLook sugarSack{"assets/products/costal.svg", "M5 8h14v12H5zM5 8l2-4h10l2 4", 0x5A6B85,
                                0xF4F7FC};
// The line path is empty, so a tile draws the asset itself.
const ProductIconLook eggs{"assets/products/huevo.svg", "", 0xB6941C, 0xFFF7DE};
const ProductIconLook bottle{"assets/products/botella.svg", "M10 2h4v3l1.5 2.5V22h-7V7.5L10 5V2z", 0xD4436A,
                             0xFFEEF0};
const ProductIconLook carton{"assets/products/carton.svg", "M6 8l6-5 6 5v13H6V8zM6 8h12", 0x3D6FD4, 0xEEF4FF};
const ProductIconLook meat{"assets/products/carne.svg",
                           "M4 12a8 5 0 0 1 16 0 8 5 0 0 1-16 0zM4 12v3a8 5 0 0 0 16 0v-3", 0xD4436A,
                           0xFFF1F1};
const ProductIconLook bread{"assets/products/pan.svg", "M4 10a4 4 0 0 1 4-4h8a4 4 0 0 1 4 4v9H4z", 0xC97B24,
                            0xFFF3E6};
const ProductIconLook soap{"assets/products/jabon.svg", "M9 3h6v4H9zM7 7h10v14H7z", 0x0F9D68, 0xEDFBF6};
const ProductIconLook snackBag{"assets/products/bolsa.svg", "M4 7h16v10H4zM8 7v10M12 7v10M16 7v10", 0xB08A1F,
                               0xFFFAE8};
const ProductIconLook phone{"assets/products/celular.svg", "", 0x5957D6, 0xECECFF};
const ProductIconLook jar{"assets/products/frasco.svg", "M9 3h6v3l3 4v11H6V10l3-4z", 0xC9A227, 0xFFFBEA};
const ProductIconLook grainSack{"assets/products/costal.svg", "M6 6h12v14H6zM6 6l2-3h8l2 3", 0x8A6B3F,
                                0xF6F1EA};
const ProductIconLook labelLook{"assets/products/etiqueta.svg", "", 0x5A6B85, 0xF1F4F9};

using Words = std::initializer_list<const char *>;

// A plain, case-sensitive substring search, so the words must be written the way foldForIcon
// leaves the text: «cafe» finds «Café», while «café» in a list would find nothing.
bool containsAny(const QString &text, Words words)
{
    for (const char *word : words) {
        if (text.contains(QLatin1String(word))) {
            return true;
        }
    }
    return false;
}

// The word list only refers to an array that lives as long as the table it is written in, so a
// Rule must not be kept beyond that table. The look points to a constant of the file and can be
// returned.
struct Rule
{
    Words words;
    const ProductIconLook *look;
};

// Splits the broad grocery departments by description. Snacks are asked first, so «galleta sabor
// cafe» gives the bag and not the jar; a grocery with no listed word, such as «arroz», gets the
// grain sack.
const ProductIconLook &groceryLook(const QString &description)
{
    if (containsAny(description, {"galleta", "papas", "dulce", "fritura"})) {
        return snackBag;
    }
    if (containsAny(description,
                    {"frasco", "cafe", "mayonesa", "mermelada", "aceite", "salsa", "atun", "lata"})) {
        return jar;
    }
    return grainSack;
}

struct CardColours
{
    const char *name;
    ProductCardColours colours;
};

// Keyed by the asset's file name without folder and extension. Both sack looks share costal.svg,
// so sugar and grain get the same card colours although their tiles differ.
const std::array<CardColours, 12> cardColours{{{"botella", {0xFFEEF0, 0xD4436A}},
                                               {"carton", {0xEEF4FF, 0x3D6FD4}},
                                               {"bolsa", {0xFFFAE8, 0xB08A1F}},
                                               {"huevo", {0xFFFAE8, 0xB08A1F}},
                                               {"pan", {0xFFF3E6, 0xC97B24}},
                                               {"garrafon", {0xEAF7FF, 0x2E86C1}},
                                               {"celular", {0xECECFF, 0x5957D6}},
                                               {"jabon", {0xEDFBF6, 0x0F9D68}},
                                               {"carne", {0xFFF1F1, 0xD4436A}},
                                               {"costal", {0xF6F1EA, 0x8A6B3F}},
                                               {"frasco", {0xFFFBEA, 0xC9A227}},
                                               {"etiqueta", {0xF4F7FC, 0x5A6B85}}}};

// An unknown name is answered by a second call with «etiqueta», so that entry must stay in the
// table: without it the call would repeat itself without end.
ProductCardColours coloursNamed(const QString &name)
{
    for (const CardColours &entry : cardColours) {
        if (name == QLatin1String(entry.name)) {
            return entry.colours;
        }
    }
    return coloursNamed(QStringLiteral("etiqueta"));
}

} // namespace

// Lower case comes first because only the small accented vowels are replaced: «JABÓN» becomes
// «jabón» and then «jabon».
QString foldForIcon(const QString &text)
{
    QString folded = text.toLower();
    const std::array<std::pair<QChar, QChar>, 5> vowels{{{QChar(0xE1), QLatin1Char('a')},
                                                         {QChar(0xE9), QLatin1Char('e')},
                                                         {QChar(0xED), QLatin1Char('i')},
                                                         {QChar(0xF3), QLatin1Char('o')},
                                                         {QChar(0xFA), QLatin1Char('u')}}};
    for (const auto &[accented, plain] : vowels) {
        folded.replace(accented, plain);
    }
    return folded;
}

// A missing or empty department skips the department rules, and a department that matches none of
// them falls through to the description.
const ProductIconLook &productIconLook(const Product &product)
{
    const QString description = foldForIcon(product.description);
    const QString department = foldForIcon(product.department.value_or(QString()));
    // Asked before the department, so «Huevo 30 pz» filed under «Abarrotes» gets the egg and not
    // the grain sack.
    const Rule byDescriptionFirst[] = {
        {{"garrafon", "agua natural", "agua purificada", "agua 1", "agua mineral"}, &waterJug},
        {{"azucar"}, &sugarSack},
        {{"huevo"}, &eggs},
    };
    for (const Rule &rule : byDescriptionFirst) {
        if (containsAny(description, rule.words)) {
            return *rule.look;
        }
    }
    if (!department.isEmpty()) {
        const Rule byDepartment[] = {
            {{"bebida", "refresco", "agua", "cerveza", "vino", "licor"}, &bottle},
            {{"lacteo", "cremeria", "leche"}, &carton},
            {{"salchichon", "carne", "carnice", "embutido", "pollo"}, &meat},
            {{"panader", "pan", "reposter"}, &bread},
            {{"limpieza", "higiene", "cuidado personal", "hogar"}, &soap},
            {{"botana", "dulce", "galleta", "confiter"}, &snackBag},
            {{"recarga", "telefon", "celular"}, &phone},
        };
        for (const Rule &rule : byDepartment) {
            if (containsAny(department, rule.words)) {
                return *rule.look;
            }
        }
        // Kept apart from the table because these departments do not settle the look by
        // themselves. groceryLook always answers, so the general description rules below are not
        // reached for them.
        if (containsAny(department, {"abarrote", "grano", "semilla", "despensa", "enlatado", "basico"})) {
            return groceryLook(description);
        }
    }
    // Order decides where words overlap: «dulce de leche» is a carton because milk is asked before
    // sweets. The space at the end of «res » keeps it from matching inside «fresa», so «mermelada
    // de fresa» passes the meat rule and reaches the jar.
    const Rule byDescription[] = {
        {{"leche", "jugo", "yogurt", "yoghurt", "crema", "queso"}, &carton},
        {{"refresco", "agua", "cerveza", "coca", "pepsi", "botella", "soda"}, &bottle},
        {{"pan ", "bolillo", "pastel", "concha"}, &bread},
        {{"jabon", "detergente", "shampoo", "champu", "cloro"}, &soap},
        {{"celular", "recarga", "tiempo aire", "saldo", "chip"}, &phone},
        {{"carne", "jamon", "pollo", "res ", "pavo", "chorizo", "salchicha"}, &meat},
        {{"bolsa", "papas", "fritura", "galleta", "dulce"}, &snackBag},
        {{"azucar", "frijol", "arroz", "harina", "lenteja", "avena"}, &grainSack},
        {{"cafe", "mayonesa", "mermelada", "frasco", "salsa", "atun"}, &jar},
    };
    for (const Rule &rule : byDescription) {
        if (containsAny(description, rule.words)) {
            return *rule.look;
        }
    }
    return labelLook;
}

QString productIconResource(const ProductIconLook &look)
{
    return QStringLiteral(":/") + QLatin1String(look.asset);
}

ProductCardColours productCardColours(const Product &product)
{
    // A price below 1 decides before any word is looked at.
    if (product.price < 1) {
        return {0xF3F5F9, 0x9AA7BE};
    }
    QString name = QLatin1String(productIconLook(product).asset);
    // «assets/products/botella.svg» becomes «botella.svg» here, and «botella» once the four
    // characters of the extension are cut. An asset with a longer or shorter extension would miss
    // its entry in the colour table.
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    name.chop(4);
    // «Agua 600 ml» in the department «Bebidas» matches no water jug word and draws the bottle,
    // yet its card takes the colours of «garrafon».
    if (name == QLatin1String("botella") && product.description.toLower().contains(QLatin1String("agua"))) {
        name = QStringLiteral("garrafon");
    }
    return coloursNamed(name);
}
