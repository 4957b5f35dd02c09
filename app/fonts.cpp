#include "app/fonts.h"

#include <QFont>
#include <QStringList>

void mapDesignFonts()
{
    const QStringList comic = {QStringLiteral("Comic Neue"), QStringLiteral("Comic Sans")};
    const QStringList arial = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"), comic);
    QFont::insertSubstitutions(QStringLiteral("Arial"), arial);
    // The dialog face of the colour window: a narrow twin keeps its texts inside their controls.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Liberation Sans")});
}
