#pragma once

#include <QString>

// The initials of a supplier's name: connecting words ("de", "la", "y", …) are skipped so that
// "Dulces de la Colonia" reads DC; one word gives its first two letters, no word gives "?".
// Letters are user-perceived characters, so an accented letter counts as one.
QString supplierInitials(const QString &name);
