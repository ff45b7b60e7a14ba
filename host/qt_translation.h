#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

// Qt's own dialogs (the file selector, its buttons and columns) in Spanish: the translation of
// Qt's base module is read from `directory` and put in force for the whole application. Without
// it those dialogs stay in English and the register goes on; the miss is logged.
bool installQtSpanish(QCoreApplication &application, QTranslator &translator, const QString &directory);
