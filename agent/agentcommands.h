#pragma once
// The commands a character offers, in its right-click menu and as voice commands, and how a
// heard phrase is matched to one of them.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What the Command event carries.
struct AgentUserInput {
    QString Name;
};

// The commands a character offers in its right-click menu and as voice commands.
class AgentCommands : public QObject {
    Q_OBJECT

public:
    struct Command {
        QString Name, Caption, Voice;
        bool Enabled = true;
        bool Visible = true;
    };

    explicit AgentCommands(QObject *parent = nullptr);
    void Add(const QString &name, const QString &caption, const QString &voice,
             bool enabled = true, bool visible = true);
    bool Visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    const QList<Command> &items() const { return m_items; }
    // Which words a listener can hear; the others are passed over on both sides.
    using Hearable = std::function<bool(const QString &word)>;
    // The command whose voice text the phrase matches ("[...]" words may be left out);
    // empty when none does.
    QString matchVoice(const QString &phrase, const Hearable &hearable = {}) const;
    // The phrases, lower-case words apart, that match a voice text: with and without its
    // "[...]" words, keeping only hearable words, never an empty one.
    static QStringList voicePhrases(const QString &voice, const Hearable &hearable = {});

private:
    QList<Command> m_items;
    bool m_visible = false;
};
