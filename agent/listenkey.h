#pragma once
// The listening key as the hand holds it. Held down, a key repeats, and the X server sends
// each repeat as a release and a press with the same time; a release only counts when the
// key is really up: on X11 the server's key map says so, elsewhere no press follows at once.

#include <QObject>

class QKeyEvent;
class QTimer;

class ListenKey : public QObject {
    Q_OBJECT

public:
    explicit ListenKey(QObject *parent = nullptr);

    // The events of the one key watched; other keys are the caller's.
    void press(const QKeyEvent &event);
    void release(const QKeyEvent &event);
    // The window lost the keyboard: the release goes elsewhere, so the key counts as up.
    void lost();
    bool isDown() const { return m_down; }

    // How long a release waits for the press of a repeat before it counts.
    static constexpr int RepeatGapMs = 40;

signals:
    void changed(bool down);

private:
    void up();

    bool m_down = false;
    QTimer *m_pendingRelease;
};
