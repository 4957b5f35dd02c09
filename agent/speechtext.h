#pragma once
// Turns a speech text of the program into the markup the synthesizer reads. The one speech
// tag the program uses, "\emp\", stresses the next word; every other character is spoken as
// text, so "<", "&" and the like in a user's message can never act as markup.

#include <QString>
#include <QVector>

struct SpeechText {
    QString ssml;            // what the synthesizer is given
    QString display;         // what the word balloon shows: the text without its tags
    QVector<int> ssmlStart;  // for each character of display, where it starts in ssml (code points)

    // The character of display that the synthesizer's position (0-based, counted in ssml,
    // markup included) falls in; -1 before the first one.
    int displayIndexAt(int ssmlIndex) const;
};

SpeechText toSpeechText(const QString &speech);
