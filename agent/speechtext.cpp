/*
 * Converts a program speech text into SSML for the synthesizer and a tag-free display string,
 * recording for each display character its code-point offset in the SSML so that the synthesizer's
 * word positions can be mapped back. toSpeechText walks the input once, turning each "\emp\" into
 * an emphasis element around the following word and escaping markup characters, and displayIndexAt
 * searches the recorded offsets.
 */
#include "agent/speechtext.h"

#include <algorithm>

namespace {

const QString EmphasisTag = QStringLiteral("\\emp\\");

QString escaped(QChar c)
{
    switch (c.unicode()) {
    case '<': return QStringLiteral("&lt;");
    case '>': return QStringLiteral("&gt;");
    case '&': return QStringLiteral("&amp;");
    case '"': return QStringLiteral("&quot;");
    case '\'': return QStringLiteral("&apos;");
    default: break;
    }
    // Control characters are not allowed in markup; a blank keeps the word boundary.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isNonCharacter())
        return QStringLiteral(" ");
    return QString(c);
}

} // namespace

int SpeechText::displayIndexAt(int ssmlIndex) const
{
    // ssmlStart never decreases, so upper_bound finds the first start past ssmlIndex, and the
    // entry before it holds the index. For "Hi", the starts are {7, 8} after "<speak>": index 8
    // gives 1, and index 5 gives -1.
    const auto after = std::upper_bound(ssmlStart.cbegin(), ssmlStart.cend(), ssmlIndex);
    return int(after - ssmlStart.cbegin()) - 1;
}

SpeechText toSpeechText(const QString &speech)
{
    SpeechText out;
    // The synthesizer counts positions in code points, not in UTF-16 units.
    int codePoints = 0;
    out.ssml.reserve(speech.size() + 64);
    out.display.reserve(speech.size());
    out.ssmlStart.reserve(speech.size());
    const auto append = [&](QStringView piece) {
        out.ssml += piece;
        for (const QChar c : piece)
            codePoints += c.isLowSurrogate() ? 0 : 1;
    };
    append(QStringLiteral("<speak>"));
    bool emphasisPending = false;
    bool inEmphasis = false;

    const auto closeEmphasis = [&] {
        if (inEmphasis) {
            append(QStringLiteral("</emphasis>"));
            inEmphasis = false;
        }
    };

    for (qsizetype i = 0; i < speech.size();) {
        // The tag matches in any letter case and emits nothing itself; it only marks the next
        // non-blank character, and several tags in a row open one emphasis.
        if (QStringView(speech).mid(i, EmphasisTag.size()).compare(EmphasisTag, Qt::CaseInsensitive) == 0) {
            closeEmphasis();
            emphasisPending = true;
            i += EmphasisTag.size();
            continue;
        }
        const QChar c = speech.at(i);
        const bool blank = c.isSpace();
        // A blank ends the emphasis, so it covers just one word.
        if (blank)
            closeEmphasis();
        else if (emphasisPending) {
            append(QStringLiteral("<emphasis>"));
            emphasisPending = false;
            inEmphasis = true;
        }
        // A surrogate pair travels whole, so the balloon never splits a character.
        const qsizetype width = (c.isHighSurrogate() && i + 1 < speech.size()) ? 2 : 1;
        for (qsizetype k = 0; k < width; ++k) {
            out.ssmlStart.append(codePoints);
            out.display += speech.at(i + k);
        }
        if (width == 2)
            append(QStringView(speech).mid(i, 2));
        else if (c == u'<' || c == u'>' || c == u'&' || c == u'"' || c == u'\'' || c.unicode() < 0x20
                 || c.unicode() == 0x7f || c.isNonCharacter())
            append(escaped(c));
        else
            append(QStringView(&c, 1));
        i += width;
    }
    closeEmphasis();
    append(QStringLiteral("</speak>"));
    return out;
}
