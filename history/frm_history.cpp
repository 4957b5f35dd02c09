#include "history/frm_history.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

frm_history::frm_history(const QList<History::Entry> &entries, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frm_history"));
    setWindowTitle(QStringLiteral("What did I miss?"));
    setAttribute(Qt::WA_DeleteOnClose);

    lst_history = new QTreeWidget(this);
    lst_history->setObjectName(QStringLiteral("lst_history"));
    lst_history->setAccessibleName(QStringLiteral("Announcements nobody answered, newest first"));
    lst_history->setRootIsDecorated(false);
    lst_history->setHeaderLabels({QStringLiteral("When"), QStringLiteral("Announcement")});
    lst_history->setWordWrap(true);
    for (const History::Entry &entry : entries) {
        auto *item = new QTreeWidgetItem(lst_history);
        item->setText(0, entry.time.toString(QStringLiteral("dd/MM/yyyy hh:mm")));
        // The speech emphasis mark is stripped so it is not shown; the tooltip repeats the full
        // text for rows too long to read.
        item->setText(1, QString(entry.text).remove(QStringLiteral("\\emp\\")));
        item->setToolTip(1, item->text(1));
    }
    if (entries.isEmpty())
        new QTreeWidgetItem(lst_history, {QString(), QStringLiteral("You have not missed anything.")});
    lst_history->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lst_history->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Makes the first row current, which is the newest entry when there are any.
    lst_history->setCurrentItem(lst_history->topLevelItem(0));

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lst_history);
    layout->addWidget(Command1, 0, Qt::AlignRight);
    resize(720, 400);
}
