#pragma once
// "What did I miss?": the last announcements nobody answered, newest first, in a scrolling
// list.

#include "history/historylog.h"

#include <QWidget>

class QPushButton;
class QTreeWidget;

class frm_history : public QWidget {
    Q_OBJECT

public:
    explicit frm_history(const QList<History::Entry> &entries, QWidget *parent = nullptr);

    QTreeWidget *lst_history = nullptr;
    QPushButton *Command1 = nullptr;
};
