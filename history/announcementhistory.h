#pragma once
// The history of announcements: each one is logged, an OK on its window marks it confirmed,
// and "What did I miss?" shows the log and reads out what came since the last look.

#include <QObject>
#include <QString>

class QWidget;
class Speaker;

class AnnouncementHistory : public QObject {
    Q_OBJECT

public:
    // calendar: the window the history window belongs to; speaker: who reads out what was missed.
    AnnouncementHistory(QWidget *calendar, Speaker *speaker, QObject *parent = nullptr);

    void announced(const QString &key, const QString &text, bool confirm);
    // Both OKs count: the one that reveals a waiting text and the one that closes a shown one.
    void announcementAcknowledged();
    void showHistory();

private:
    QWidget *m_calendar;
    Speaker *m_speaker;
    QString m_lastAnnouncedKey; // the announcement an OK confirms
};
