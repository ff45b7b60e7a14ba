#pragma once

#include "ui/design/overlay/l_dialog_keys.h"

// The sale's dialogs route their keys through the design system's router.
using DialogKeys = LDialogKeys;
