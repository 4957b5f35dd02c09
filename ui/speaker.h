#pragma once
// What a window needs of the character to say something. The character host is the one
// speaker of the program; the composition root hands it to whoever speaks.

class QString;

class Speaker {
public:
    virtual ~Speaker() = default;
    // Speaks with the next gesture; with the "hide" option on, the character hides five
    // seconds later.
    virtual void say(const QString &speech) = 0;
    // Speaks with the next gesture and stays.
    virtual void sayagain(const QString &speech) = 0;
};
