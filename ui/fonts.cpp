/*
 * Registers installed substitute families for the font names the design uses, so text set in those
 * names still has a similar face.
 */
#include "ui/fonts.h"

#include <QFont>
#include <QStringList>

void mapDesignFonts()
{
    // Qt tries the substitutes in list order and uses the first one installed.
    const QStringList comic = {QStringLiteral("Comic Neue"), QStringLiteral("Comic Sans")};
    const QStringList arial = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"), comic);
    QFont::insertSubstitutions(QStringLiteral("Arial"), arial);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), arial);
}
