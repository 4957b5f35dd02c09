#pragma once
// "Calendars I follow": the list of followed calendars, with a place to add one (address,
// user name, password) and to stop following the selected one.

#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;
namespace Calendars {
class FollowedCalendars;
}

class frm_follow : public QWidget {
    Q_OBJECT

public:
    // Shows the one window, creating it when needed.
    static frm_follow *open(Calendars::FollowedCalendars *followed);

    QListWidget *lst_sources = nullptr;
    QLineEdit *txt_address = nullptr;
    QLineEdit *txt_user = nullptr;
    QLineEdit *txt_password = nullptr;
    QPushButton *cmd_follow = nullptr;
    QPushButton *cmd_unfollow = nullptr;
    QPushButton *cmd_close = nullptr;

private:
    explicit frm_follow(Calendars::FollowedCalendars *followed);
    void fillList();
    void followOne();
    void unfollowSelected();

    Calendars::FollowedCalendars *m_followed;
};
