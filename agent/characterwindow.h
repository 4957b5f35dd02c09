#pragma once
// The character on the desktop: a frameless, always-on-top window showing one frame at a
// time. Where the desktop composites windows it is truly translucent; where it does not,
// the window is cut to the figure's outline instead.

#include <QPixmap>
#include <QTextLayout>
#include <QWidget>

class ListenKey;

class CharacterWindow : public QWidget {
    Q_OBJECT

public:
    // A frame made ready for this window: the picture at the screen's density and, where
    // the desktop does not composite, the outline the window is cut to. Preparing costs a
    // decode and a scaling; showing a prepared frame costs a paint.
    struct Frame {
        QPixmap picture;
        QRegion outline;
        bool isNull() const { return picture.isNull(); }
    };

    explicit CharacterWindow(const QSize &size);
    Frame prepare(QImage image) const;
    void setFrame(const Frame &frame);
    // True when the desktop draws translucent windows over what lies below.
    static bool desktopComposites();

signals:
    void menuRequested(const QPoint &globalPos);
    void dragged(const QPoint &topLeft);
    // The listening key (Scroll Lock) went down or up, or the window lost the keyboard
    // while it was down.
    void listenKey(bool down);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QPixmap m_frame;
    bool m_shaped;
    QPoint m_grab;
    bool m_dragging = false;
    ListenKey *m_listenKey;
};

// The word balloon: the spoken text, revealed word by word, sized to the whole text and
// kept on the screen beside the character.
class BalloonWindow : public QWidget {
    Q_OBJECT

public:
    BalloonWindow();
    // Lays the balloon out for text and places it by the character's window rectangle.
    void present(const QString &text, const QRect &character);
    void reveal(int characters);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;
    void layOut(int from);
    QPixmap drawBody() const;

    QString m_text;
    QTextLayout m_layout;   // a stretch of m_text from m_layoutStart on
    int m_layoutStart = 0;
    int m_revealed = 0;
    int m_firstLine = 0;
    bool m_tailDown = true;
    int m_tailX = 0;
    QPixmap m_body;   // the balloon without its text
    QFont m_font;
    bool m_shaped;
};
