/*
 * Holds the rules and wording of the suggestions screen apart from its widgets: which suggestions
 * a filter lets through, how wide layouts and row heights are chosen, and the Spanish texts for
 * autonomous handling. IntelligenceLogic keeps what the person has done on the open screen. Its
 * visible list is made of positions, not copies, so it has to be asked for again after the filter,
 * the pending list or the done rows change. Edits, open reasons and done rows are found by
 * suggestion key, which lets them outlast a newly gathered list.
 */
#include "ui/intelligence/intelligence_logic.h"

#include "ui/intelligence/si_card_logic.h"

#include <algorithm>
#include <cmath>

const std::vector<SiShowOption> &siShowOptions()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // returned reference.
    static const std::vector<SiShowOption> options{
        {SiShow::all, QStringLiteral("Todas"), QStringLiteral("si-mostrar-todas")},
        {SiShow::order, QStringLiteral("Pedir"), QStringLiteral("si-mostrar-pedir")},
        {SiShow::markdown, QStringLiteral("Rebajar"), QStringLiteral("si-mostrar-rebajar")},
        {SiShow::collect, QStringLiteral("Cobrar"), QStringLiteral("si-mostrar-cobrar")},
        {SiShow::price, QStringLiteral("Precio"), QStringLiteral("si-mostrar-precio")},
    };
    return options;
}

bool siMatches(SiShow show, const SiSuggestion &suggestion)
{
    switch (show) {
    case SiShow::all:
        return true;
    case SiShow::order:
        return suggestion.kind == SiSuggestionKind::reorder;
    case SiShow::markdown:
        return suggestion.kind == SiSuggestionKind::markdown;
    // This case looks at the insight behind the suggestion, while the other narrow filters look at
    // the suggestion's own kind. A suggestion that fits none of them is listed under "Todas"
    // alone, so the filter counts need not add up to the total.
    case SiShow::collect:
        return suggestion.insight.kind == InsightKind::creditRisk
               || suggestion.insight.kind == InsightKind::lapsedCustomer;
    case SiShow::price:
        return suggestion.kind == SiSuggestionKind::reprice;
    }
    // Reached when the value is outside the enum, which is possible because the screen casts the
    // control's integer to SiShow.
    return false;
}

SiUndoReferences siUndoReferences(const SiDone &done)
{
    SiUndoReferences references;
    // A dismissal created nothing, so both references stay empty. An approved suggestion of a kind
    // other than markdown or reorder also leaves them empty.
    if (!done.approved) {
        return references;
    }
    if (done.suggestion.kind == SiSuggestionKind::markdown) {
        references.promotionId = done.reference;
    } else if (done.suggestion.kind == SiSuggestionKind::reorder) {
        references.orderId = done.reference;
    }
    return references;
}

SiWidth siWidthOf(int screenWidth)
{
    // Both limits belong to the smaller band: 500 is phone, 501 and 900 are narrow, 901 is wide.
    if (screenWidth <= 500) {
        return SiWidth::phone;
    }
    return screenWidth <= 900 ? SiWidth::narrow : SiWidth::wide;
}

int siCardHeight(int screenWidth, bool open)
{
    if (screenWidth <= 500) {
        return 210 + (open ? 150 : 0);
    }
    // The break here is 1100, not the 900 of siWidthOf: at 1000 the layout is wide but a closed
    // card still counts 170, and 274 with its reasons open. At 1101 those become 112 and 216.
    return (screenWidth > 1100 ? 112 : 170) + (open ? 104 : 0);
}

int siDoneHeight(int screenWidth)
{
    return screenWidth <= 500 ? 64 : 52;
}

bool siAutonomous(const SiPolicy &policy)
{
    return policy.levelOf(SiFamily::promotion) == SiLevel::autoLevel
           || policy.levelOf(SiFamily::order) == SiLevel::autoLevel;
}

QString siAutonomyPanelText(bool autonomous, const SiPolicy &policy)
{
    if (!autonomous) {
        return QStringLiteral("Las recomendaciones se quedan como borrador hasta que alguien las aprueba.");
    }
    return QStringLiteral("Aplica solo rebajas de hasta ") + QString::number(policy.maxMarkdownPct)
           + QStringLiteral(" % y pedidos, con certeza de ") + QString::number(policy.minCertainty)
           + QStringLiteral(" % o más. Los topes se cambian en el panel.");
}

QString siAutonomyQuestion(const SiPolicy &policy)
{
    return QStringLiteral("Sales Intelligence aplicará solo las rebajas de hasta ")
           + QString::number(policy.maxMarkdownPct)
           + QStringLiteral(" % y creará los pedidos, cuando su certeza sea de ")
           + QString::number(policy.minCertainty)
           + QStringLiteral(" % o más. Lo de otras tiendas y las pruebas de precio siempre las decides tú. "
                            "Vale para toda la organización.");
}

QString siAutonomyDoneToast(bool on, int applied)
{
    if (!on) {
        return QStringLiteral("Manejo autónomo apagado.");
    }
    // With 0 applied the text is just "Manejo autónomo encendido."; with 1 it adds the singular
    // form and with 3 the plural.
    QString text = QStringLiteral("Manejo autónomo encendido");
    if (applied >= 1) {
        text += QStringLiteral(": ") + QString::number(applied) + QLatin1Char(' ')
                + (applied == 1 ? QStringLiteral("recomendación aplicada")
                                : QStringLiteral("recomendaciones aplicadas"));
    }
    return text + QLatin1Char('.');
}

QString siAutoApprovedToast(int approved)
{
    return QString::number(approved) + QLatin1Char(' ')
           + (approved == 1 ? QStringLiteral("sugerencia se aprobó sola")
                            : QStringLiteral("sugerencias se aprobaron solas"))
           + QStringLiteral(" (autoaprobación).");
}

QString siMeanCertaintyText(const SiSuggestionList &pending)
{
    // Also keeps the division below from running with a size of zero.
    if (pending.empty()) {
        return QStringLiteral("—");
    }
    double sum = 0;
    for (const SiSuggestion &suggestion : pending) {
        sum += suggestion.insight.certainty;
    }
    // Certainties are fractions of one: 0.9, 0.6 and 0.7 add up to 2.2, the mean is 0.733 and the
    // text reads "73 %".
    return QString::number(std::llround(sum / double(pending.size()) * 100.0)) + QStringLiteral(" %");
}

IntelligenceLogic::IntelligenceLogic(bool canManage)
    : _canManage(canManage)
{
}

std::vector<SiListItem> IntelligenceLogic::visible(const SiSuggestionList &shown) const
{
    std::vector<SiListItem> items;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        if (siMatches(_show, shown[index])) {
            // The index is the place in the full list, not among the matches: with a markdown at 0
            // and a reorder at 1, the order filter gives one item with index 1.
            items.push_back(SiListItem{false, index});
        }
    }
    for (std::size_t index = 0; index < _done.size(); ++index) {
        if (siMatches(_show, _done[index].suggestion)) {
            items.push_back(SiListItem{true, index});
        }
    }
    return items;
}

// Takes the filter as an argument instead of reading _show, so the header can count for options
// that are not chosen. Done rows are left out.
int IntelligenceLogic::countFor(SiShow show, const SiSuggestionList &shown) const
{
    return int(std::count_if(shown.begin(), shown.end(),
                             [show](const SiSuggestion &suggestion) { return siMatches(show, suggestion); }));
}

std::optional<double> IntelligenceLogic::edit(const SiSuggestion &suggestion) const
{
    const auto found = _edits.find(suggestion.key);
    return found == _edits.end() ? std::nullopt : std::optional<double>(found->second);
}

std::optional<double> IntelligenceLogic::value(const SiSuggestion &suggestion) const
{
    return siValue(suggestion, edit(suggestion));
}

void IntelligenceLogic::step(const SiSuggestion &suggestion, int direction)
{
    // Starts from the value with earlier edits applied, so repeated presses add up. A suggestion
    // without a value stores no edit.
    const std::optional<double> current = value(suggestion);
    if (!current) {
        return;
    }
    _edits[suggestion.key] = siStepped(suggestion.kind, *current, direction);
}

bool IntelligenceLogic::isOpen(const SiSuggestion &suggestion) const
{
    return _openKey == suggestion.key;
}

void IntelligenceLogic::toggleOpen(const SiSuggestion &suggestion)
{
    if (isOpen(suggestion)) {
        _openKey.reset();
    } else {
        // There is one open key, so opening a card's reasons closes those of another.
        _openKey = suggestion.key;
    }
}

void IntelligenceLogic::addDone(SiDone done)
{
    // Goes in at the front, which moves the index of each older row by one.
    _done.insert(_done.begin(), std::move(done));
}

bool IntelligenceLogic::removeDone(const QString &key)
{
    const auto found = std::find_if(_done.begin(), _done.end(),
                                    [&key](const SiDone &done) { return done.suggestion.key == key; });
    if (found == _done.end()) {
        return false;
    }
    _done.erase(found);
    return true;
}
