// Every window can be walked with Tab: the focus reaches each of the window's own controls
// that take the keyboard, never sticks in one, comes back round, and each control it
// reaches has a name a screen reader can say.
#include "agent/propertysheet.h"
#include "app/frm_help.h"
#include "calendars/followed.h"
#include "calendars/frm_follow.h"
#include "face/frm_scheme.h"
#include "history/frm_history.h"
#include "manager/appointmentmanager.h"
#include "manager/frm_set.h"
#include "scheduler/frm_early.h"
#include "scheduler/frm_message.h"
#include "runningcalendar.h"

#include <QAccessible>
#include <QtTest>

#include <functional>

// Each row runs against a calendar set up by RunningCalendar: withoutCompanions once for the whole
// case, prepare before each row and tidyUp after it.
class tst_keyboard : public QObject {
    Q_OBJECT
    TestHome m_home;

    // The controls of the window's design: named by us (Qt's inner parts are "qt_..."),
    // shown, enabled, and taking the focus from Tab.
    static QList<QWidget *> ownControls(QWidget *window)
    {
        QList<QWidget *> controls;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // Only widgets whose top-level window is this one count, so a child dialog's widgets
            // are left out; a widget with a focus proxy is skipped, since the focus goes to the
            // proxy, which counts on its own if it qualifies.
            if (w->window() == window && !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))
                && w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                controls << w;
        }
        return controls;
    }

    static QString spokenName(QWidget *w)
    {
        // Without an accessible interface the name is empty, and such a control fails the naming
        // check.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Name).trimmed() : QString();
    }

private slots:
    void initTestCase() { RunningCalendar::withoutCompanions(m_home); }
    void init() { RunningCalendar::prepare(m_home); }
    void cleanup() { RunningCalendar::tidyUp(); }

    void tabWalksEveryWindow_data()
    {
        QTest::addColumn<QString>("window");
        // One row per window, named after the window it opens.
        for (const char *name : {"frm_main", "frm_set", "frm_scheme", "frm_message", "frm_early", "frm_history", "frm_help",
                                 "frm_follow", "AgentPropertySheet"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void tabWalksEveryWindow()
    {
        QFETCH(QString, window);
        auto calendar = RunningCalendar::start();
        // Kept for the whole test, since frm_follow is given its address.
        Calendars::FollowedCalendars followed;
        QWidget *shown = nullptr;
        // Windows built here belong to the test and are deleted at its end; the others come from
        // their own open or instance functions.
        std::unique_ptr<QWidget> owned;
        if (window == u"frm_main") {
            shown = calendar->face();
        } else if (window == u"frm_set") {
            calendar->manager()->showAppointmentManager();
            shown = frm_set::instance();
        } else if (window == u"frm_scheme") {
            owned = std::make_unique<frm_scheme>();
        } else if (window == u"frm_message") {
            shown = frm_message::open();
        } else if (window == u"frm_early") {
            // The early reminder is opened with a message, so it has its text and buttons when
            // walked.
            frm_early::open()->message(QStringLiteral("This appointment is due in 3 days:\r\nDentist"));
            shown = frm_early::instance();
        } else if (window == u"frm_history") {
            owned = std::make_unique<frm_history>(QList<History::Entry>{{RunningCalendar::Start, QStringLiteral("k"),
                                                                          QStringLiteral("Dentist"), false}});
        } else if (window == u"frm_help") {
            // The file does not exist, so the help is shown in the program's own window with the
            // message about it.
            shown = frm_help::showFile(m_home.path() + QStringLiteral("/none.txt"));
        } else if (window == u"frm_follow") {
            shown = frm_follow::open(&followed);
        } else {
            owned = std::make_unique<AgentPropertySheet>();
        }
        if (owned) {
            // Otherwise closing the window would delete it while owned still holds it, and it
            // would be deleted twice.
            owned->setAttribute(Qt::WA_DeleteOnClose, false);
            shown = owned.get();
        }
        QVERIFY(shown);
        shown->show();
        QApplication::setActiveWindow(shown);
        QVERIFY(QTest::qWaitForWindowActive(shown));

        const QList<QWidget *> controls = ownControls(shown);
        QVERIFY2(controls.size() >= 1, "no control takes the keyboard");
        // If showing the window gave none of its controls the focus, the walk starts from the
        // first control found.
        if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != shown)
            controls.first()->setFocus(Qt::TabFocusReason);
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first);

        QSet<QWidget *> reached;
        bool cameBack = false;
        // Three rounds of every control plus ten presses: room enough for controls with inner
        // stops, while a walk that never comes back still ends.
        for (int press = 0; press < 3 * controls.size() + 10 && !cameBack; ++press) {
            QWidget *at = QApplication::focusWidget();
            QVERIFY2(at && at->window() == shown, "Tab left the window");
            // Whichever widget the focus lands on is recorded, by its proxy if it has one.
            reached << (at->focusProxy() ? at->focusProxy() : at);
            QTest::keyClick(at, Qt::Key_Tab);
            // With a single control, Tab may rightly stay where it is.
            QVERIFY2(QApplication::focusWidget() != at || controls.size() == 1,
                     qPrintable(QStringLiteral("Tab sticks in %1").arg(at->objectName())));
            cameBack = QApplication::focusWidget() == first;
        }
        QVERIFY2(cameBack, "Tab does not come back round");
        for (QWidget *control : controls) {
            bool inside = false;
            for (QWidget *r : std::as_const(reached))
                inside = inside || r == control || control->isAncestorOf(r) || r->isAncestorOf(control);
            QVERIFY2(inside, qPrintable(QStringLiteral("Tab never reaches %1").arg(control->objectName())));
            QVERIFY2(!spokenName(control).isEmpty(), qPrintable(QStringLiteral("%1 has no name").arg(control->objectName())));
        }
        // The face belongs to the running calendar and owned windows go with owned, so only the
        // other windows are closed here.
        if (!owned && window != u"frm_main")
            shown->close();
    }
};

QTEST_MAIN(tst_keyboard)
#include "tst_keyboard.moc"
