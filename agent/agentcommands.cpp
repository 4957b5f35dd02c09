/*
 * Reduces a command's voice text and a heard phrase to the same form, lower-case words joined by
 * single spaces, so that matching is a plain string comparison. voicePhrases builds the forms of a
 * voice text with and without its bracketed words. matchVoice reduces the heard phrase once and
 * looks for it among the phrases of each enabled command, in the order the commands were added.
 */
#include "agent/agentcommands.h"

#include <QRegularExpression>

namespace {

// The words of a voice text, "[...]" marking words that may be left out. A hyphen parts
// words; other punctuation goes, but an apostrophe inside a word ("today's") stays.
QStringList voiceWords(const QString &text, bool withOptional)
{
    QString kept = text;
    // Without the optional words each bracketed group goes whole; with them only the brackets go,
    // so "[Exit] Vocadia" gives "exit vocadia" and "vocadia".
    if (!withOptional)
        kept.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]")));
    kept.replace(u'[', u' ').replace(u']', u' ').replace(u'-', u' ');
    kept.remove(QRegularExpression(QStringLiteral("[^\\w\\s']")));
    // An apostrophe not between word characters goes, so a quoted word loses its quotes while
    // "today's" keeps its own.
    kept.remove(QRegularExpression(QStringLiteral("(?<!\\w)'|'(?!\\w)")));
    return kept.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QStringList hearableWords(const QStringList &words, const AgentCommands::Hearable &hearable)
{
    if (!hearable)
        return words;
    QStringList kept;
    for (const QString &w : words) {
        if (hearable(w))
            kept << w;
    }
    return kept;
}

} // namespace

AgentCommands::AgentCommands(QObject *parent)
    : QObject(parent)
{
}

void AgentCommands::Add(const QString &name, const QString &caption, const QString &voice,
                        bool enabled, bool visible)
{
    m_items.append({name, caption, voice, enabled, visible});
}

QStringList AgentCommands::voicePhrases(const QString &voice, const Hearable &hearable)
{
    QStringList phrases;
    // With no brackets in the voice text both forms are equal, and the second is not added.
    for (const bool withOptional : {true, false}) {
        const QString phrase = hearableWords(voiceWords(voice, withOptional), hearable).join(u' ');
        if (!phrase.isEmpty() && !phrases.contains(phrase))
            phrases << phrase;
    }
    return phrases;
}

QString AgentCommands::matchVoice(const QString &phrase, const Hearable &hearable) const
{
    // The heard phrase keeps every word, since only a voice text marks words as optional.
    const QString heard = hearableWords(voiceWords(phrase, true), hearable).join(u' ');
    if (heard.isEmpty())
        return {};
    // When two commands share a phrase, the first one added wins.
    for (const Command &c : m_items) {
        if (c.Enabled && voicePhrases(c.Voice, hearable).contains(heard))
            return c.Name;
    }
    return {};
}
