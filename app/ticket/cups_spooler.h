#pragma once

#include "ticket/raw_spooler.h"

// Raw jobs and the printer list through the CUPS scheduler.
class CupsSpooler final : public RawSpooler
{
public:
    void printRaw(const QString &printerName, const QByteArray &bytes) const override;
    QStringList printerNames() const override;
    // Whether a scheduler answers at all; the printer list cannot tell "none" from "no scheduler".
    static bool schedulerReachable();
};
