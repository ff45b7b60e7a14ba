#pragma once

#include "ui/onboarding/onboarding_flow.h"
#include "ui/starter_catalog/base_catalog_picker.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QTimer;
class LDecoratedInput;

// What the shell does for the wizard; an operation left empty counts as unavailable.
struct OnboardingOperations
{
    std::function<QCoro::Task<qint64>()> countProducts{};
    std::function<QCoro::Task<qint64>()> countBaseCatalog{};
    std::function<QCoro::Task<>(QSet<QString>)> seedBaseCatalog{};
    // The starter catalogue's size, its summary and its products for the preview; a failure or
    // none leaves the preview with less to show, never stops the seeding.
    std::function<QCoro::Task<std::optional<qint64>>()> countDefaultSet{};
    std::function<QCoro::Task<BaseCatalogSummary>()> readDefaultSetSummary{};
    std::function<QCoro::Task<std::vector<BaseCatalogEntry>>()> readDefaultSetEntries{};
    std::function<void()> syncFromPanel{};
    std::function<QCoro::Task<>(QPointer<QWidget>)> importFromFile{};
    // The sync state beside the product count of the last step, made anew at each draw (the
    // indicator's pill, never busy, nothing on tap); none shows no pill.
    std::function<QWidget *()> syncPill{};
};

// The first-run wizard: six steps on a boot page, each stored when confirmed; the last one tells
// the shell through `onFinished`.
class OnboardingWizard final : public QWidget
{
    Q_OBJECT

public:
    OnboardingWizard(AppDatabase &database, BusinessSettingsRepository &settings,
                     CurrencyRepository &currencies, OnboardingAccount account,
                     OnboardingOperations operations,
                     std::function<void(const OnboardingResult &)> onFinished,
                     std::optional<QString> versionText = std::nullopt, QWidget *parent = nullptr);

    const OnboardingFlow &flow() const { return _flow; }

private:
    void rebuild();
    QWidget *stepContent();
    QWidget *optionToFocus(QWidget *content) const;
    QWidget *summaryControlToFocus(QWidget *content, QWidget *footer) const;
    QWidget *businessInfoStep();
    QWidget *businessTypeStep();
    QWidget *modulesStep();
    QWidget *currenciesStep();
    QWidget *catalogStep();
    QWidget *doneStep();
    QWidget *problemLine() const;
    QString eyebrow() const;
    bool onKey(QKeyEvent *event);
    void next();
    void back();
    void startCounts();
    QCoro::Task<> countBaseCatalog();
    QCoro::Task<> countProducts();
    QCoro::Task<> readDefaultSet();
    QCoro::Task<> readEntries();
    QWidget *previewFace();
    QCoro::Task<> carryOutCatalog(CatalogStart start);

    OnboardingFlow _flow;
    OnboardingOperations _operations;
    std::function<void(const OnboardingResult &)> _onFinished;
    std::optional<QString> _versionText;
    QWidget *_frame = nullptr;
    LDecoratedInput *_nameInput = nullptr;
    QString _focusedOption;
    // The step last drawn: a control's namesake keeps the keyboard only in a step drawn again.
    std::optional<OnboardingStep> _drawnStep;
    // The step Esc is leaving while the step it goes back to is drawn.
    std::optional<OnboardingStep> _leftStep;
    QTimer *_countTimer;
    bool _finished = false;
    bool _readingEntries = false;
    BaseCatalogPickerPlace _pickerPlace;
};
