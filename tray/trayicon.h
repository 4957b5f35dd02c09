#pragma once
// The calendar's icon in the notification area: today's day number, the double click and
// the menu. What they ask for leaves as signals.

#include <QObject>
#include <QPointer>

class frmSysTray;

class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject *parent = nullptr);

    void create();
    void remove();
    // The tick: the icon shows the new day once midnight has passed.
    void followToday();

    QPointer<frmSysTray> m_frmSysTray;

signals:
    void appointmentManagerRequested();
    void aboutRequested();
    void hideCalendarRequested();
    void showCalendarRequested();
    void exitRequested();
    // A click other than the right button: the date is to be said.
    void dateRequested();

private:
    void trayMouseDown(int button);
    void trayMenuClick(int index, const QString &key);

    int m_shownDay = 0;
};
