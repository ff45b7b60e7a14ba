#pragma once

class BusinessSettingsRepository;

// Whether the shell shows the first-run wizard before sign-in: until its last step is done (or the
// server's settings complete the business with a staffed register), the wizard comes first.
bool needsOnboarding(const BusinessSettingsRepository &settings);
