/*
 * Builds the constant table of goods categories and coin values, places products in those
 * categories by the words in their texts, and writes the table as JSON. The table is made on the
 * first call of siKnowledge() and shared from then on by const reference. A lookup folds the
 * product's text and walks the categories in table order, so the first category with a matching
 * whole word wins. Keywords are compared as they stand, so a new one must be spelled the way
 * folded text comes out.
 */
#include "intelligence/si_knowledge.h"

#include "intelligence/si_text_fold.h"

#include <nlohmann/json.hpp>

namespace {

SiCategory category(std::string key, std::optional<int> shelfLifeDays, double elasticity, double minMarginPct,
                    std::vector<std::string> keywords)
{
    return {std::move(key), shelfLifeDays, elasticity, minMarginPct, std::move(keywords)};
}

SiKnowledge builtInKnowledge()
{
    SiKnowledge knowledge;
    // Order decides between categories: "dulces y pan" holds words of both pan and botanas and
    // goes to pan, which is listed first, although "dulces" comes first in the text.
    knowledge.categories = {
        category("pan", 3, 2.2, 0.0, {"pan", "panaderia", "bolillo", "tortilla", "pasteles", "reposteria"}),
        category("frutas_verduras", 5, 2.0, 0.0,
                 {"fruta", "verdura", "frutas", "verduras", "legumbre", "hortaliza"}),
        category("carnes", 3, 1.8, 0.0, {"carne", "carnes", "pollo", "res", "cerdo", "pescado", "mariscos"}),
        category("salchichoneria", 12, 1.6, 3.0,
                 {"salchichoneria", "embutidos", "jamon", "salchicha", "queso", "quesos", "cremeria"}),
        category("lacteos", 10, 1.5, 3.0, {"lacteos", "leche", "yogurt", "crema", "mantequilla"}),
        category("huevo", 21, 1.2, 5.0, {"huevo", "huevos"}),
        category(
            "bebidas", 180, 1.3, 8.0,
            {"bebidas", "refrescos", "refresco", "agua", "jugos", "jugo", "cerveza", "vinos", "licores"}),
        category("botanas", 90, 1.6, 8.0,
                 {"botanas", "botana", "dulces", "galletas", "golosinas", "confiteria", "chocolates"}),
        category(
            "abarrotes", 365, 1.0, 8.0,
            {"abarrotes", "enlatados", "granos", "semillas", "aceites", "pastas", "cereales", "especias"}),
        category("limpieza", std::nullopt, 0.8, 10.0,
                 {"limpieza", "higiene", "cuidado personal", "jarceria", "papel", "detergentes"}),
        category("farmacia", 365, 0.5, 10.0, {"farmacia", "medicamentos", "medicina"}),
    };
    // Kept out of `categories` and without keywords, so a search reaches it only after everything
    // else has failed.
    knowledge.fallback = category("general", std::nullopt, 1.2, 10.0, {});
    knowledge.denominations = {
        {"MXN", {50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000}},
        {"USD", {100, 500, 1000, 2000, 5000, 10000}},
    };
    return knowledge;
}

// Only a to z count as letters, so a digit, a space or a punctuation mark ends a word: "pan2"
// holds "pan", "panes" does not.
bool isWordLetter(char character)
{
    return character >= 'a' && character <= 'z';
}

// Every occurrence counts, not only the first: "panaderia pan" holds "pan" as a word at its end.
bool holdsWord(std::string_view folded, std::string_view keyword)
{
    // The search resumes one character past the last hit. In "panaderia pan" the hit at 0 fails on
    // the "a" that follows it; the hit at 10 ends the text and passes.
    for (std::size_t at = folded.find(keyword); at != std::string_view::npos;
         at = folded.find(keyword, at + 1)) {
        const std::size_t end = at + keyword.size();
        if ((at == 0 || !isWordLetter(folded[at - 1]))
            && (end == folded.size() || !isWordLetter(folded[end]))) {
            return true;
        }
    }
    return false;
}

} // namespace

nlohmann::ordered_json SiCategory::toJson() const
{
    nlohmann::ordered_json json;
    json["key"] = key;
    // An absent shelf life is written as null, so the key is still there.
    json["shelfLifeDays"] = shelfLifeDays ? nlohmann::ordered_json(*shelfLifeDays) : nlohmann::ordered_json();
    json["elasticity"] = elasticity;
    json["minMarginPct"] = minMarginPct;
    json["keywords"] = keywords;
    return json;
}

// The result refers into this object: it holds only while the object lives and its categories stay
// unchanged.
const SiCategory &SiKnowledge::categoryFor(std::optional<std::string_view> department,
                                           std::optional<std::string_view> description) const
{
    // The department is tried against the whole table before the description is read: "abarrotes"
    // with the description "leche" gives abarrotes, not lacteos.
    for (const std::optional<std::string_view> &text : {department, description}) {
        if (!text || text->empty()) {
            continue;
        }
        const std::string folded = foldForMatching(*text);
        for (const SiCategory &candidate : categories) {
            for (const std::string &keyword : candidate.keywords) {
                if (holdsWord(folded, keyword)) {
                    return candidate;
                }
            }
        }
    }
    return fallback;
}

nlohmann::ordered_json SiKnowledge::toJson() const
{
    nlohmann::ordered_json json;
    json["version"] = version;
    json["halfLifeDays"] = halfLifeDays;
    json["leadTimeDays"] = leadTimeDays;
    json["serviceLevelZ"] = serviceLevelZ;
    json["serviceLevel"] = serviceLevel;
    json["minConfidence"] = minConfidence;
    json["perishableServiceLevel"] = perishableServiceLevel;
    // Started as an object so that an empty table is written as {} rather than null.
    nlohmann::ordered_json currencies = nlohmann::ordered_json::object();
    for (const auto &[code, values] : denominations) {
        currencies[code] = values;
    }
    json["denominations"] = currencies;
    json["fallback"] = fallback.toJson();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SiCategory &each : categories) {
        list.push_back(each.toJson());
    }
    json["categories"] = list;
    return json;
}

const SiKnowledge &siKnowledge()
{
    // A local static is initialised once, even when several threads make the first call together.
    static const SiKnowledge knowledge = builtInKnowledge();
    return knowledge;
}
