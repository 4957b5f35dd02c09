// The profile functions, the record layout and the scan of data.ini.
#include "filefixture.h"
#include "store/alarmrecord.h"
#include "store/compaction.h"
#include "store/inifuncs.h"
#include "store/monthdays.h"
#include "store/profile.h"
#include "store/scan.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace Alarms;

// The start key and the value of the record that the kill test's child keeps moving, shared by
// child and parent. The value is code H, a message, and the trailing "}" that the parse tests read
// as the early-warning mark.
inline const QString MovingStart = QStringLiteral("08/00/01/01/2030");
inline const QString MovingValue = QStringLiteral("HMoving record}");

// The child of the kill test: moves the record at MovingStart on by an hour, again and
// again, as the rescheduling does, until it is killed.
static int moveOn(const QString &file)
{
    // The chain starts at MovingStart, the key that the parent appended as the file's last line.
    Due due = *Due::fromKey(MovingStart);
    // Once the parent is killed or ends, the child is given a new parent, and the loop stops.
    const pid_t parent = ::getppid();
    // The parent waits for this line before it times the kill. The flush makes sure the line
    // leaves before the first write.
    std::fputs("moving\n", stdout);
    std::fflush(stdout);
    while (::getppid() == parent) {
        // Moves the record one hour on, as hourly rescheduling does.
        const Due next = *Alarms::nextOccurrence(due, Repeat::Hourly);
        // One writeMany adds the next key and retires the current one together. A kill must
        // therefore leave either both changes or neither, never two live keys or none.
        if (!Profile::writeMany(file, Section, {{next.key(), MovingValue, {}}, {due.key(), Nothing, {}}}))
            return 1;
        due = next;
    }
    return 0;
}

// Copies the bytes to a file in a temporary folder and scans it once, with a single try and no
// pause. The folder is deleted on return, after the scan has finished.
static QList<AlarmRecord> scanOf(const QByteArray &content)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("copy.ini"));
    writeFile(file, content);
    return scan(file, 1).records;
}

// Store suite. All tests share one temporary folder, and init deletes data.ini, so each test
// starts with no file at that path.
class tst_store : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_file;

    // QVERIFY records the failure but returns only from this helper, so the calling test goes on.
    void put(const QByteArray &content) { QVERIFY(writeFile(m_file, content)); }
    QByteArray contents() const { return readFile(m_file); }

private slots:
    void init()
    {
        // Deletes data.ini; every test starts with no file at m_file.
        m_file = m_dir.filePath(QStringLiteral("data.ini"));
        QFile::remove(m_file);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // The second record's value holds "=" and "/". Only the first "=" of a line separates key
        // from value.
        const QByteArray file = "[alarms]\r\n09/05/24/12/1999=NPay the rent\r\n10/00/24/12/1999=Ta=b/c}\r\n";
        QTest::newRow("hit") << file << "alarms" << "09/05/24/12/1999" << "NPay the rent";
        QTest::newRow("mixed-case section and key") << QByteArray("[Data]\r\nFormX=100\r\n") << "data" << "formx" << "100";
        QTest::newRow("value holding = and /") << file << "alarms" << "10/00/24/12/1999" << "Ta=b/c}";
        // Absent keys, and keys of absent sections, read the default passed in, here "nothing".
        QTest::newRow("key absent") << file << "alarms" << "11/00/24/12/1999" << "nothing";
        QTest::newRow("section absent") << file << "other" << "09/05/24/12/1999" << "nothing";
        // Of the two lines for the same key, the first in file order wins, even within one
        // section.
        QTest::newRow("first match wins") << QByteArray("[a]\r\nk=1\r\nK=2\r\n[A]\r\nk=3\r\n") << "a" << "k" << "1";
        QTest::newRow("LF-only file") << QByteArray("[a]\nk=1\n") << "a" << "k" << "1";
        // The last line has no line end and is still read.
        QTest::newRow("CR-only file") << QByteArray("[a]\rk=1\rj=2") << "a" << "j" << "2";
        QTest::newRow("CR-only data.ini") << QByteArray("[alarms]\r09/05/24/12/1999=NPay\r10/00/24/12/1999=Nx\r")
                                          << "alarms" << "10/00/24/12/1999" << "Nx";
        QTest::newRow("mixed line ends") << QByteArray("[a]\r\nx=0\ry=1\nk=2\r\n") << "a" << "k" << "2";
        // CR LF counts as one line end. The blank line between does not push k out of its section.
        QTest::newRow("CR LF is one line end, not two") << QByteArray("[a]\r\n\r\nk=2") << "a" << "k" << "2";
        // Written by hand, as people write them.
        QTest::newRow("blanks around key and value") << QByteArray("[data]\r\n delay = True \r\n") << "data" << "delay" << "True";
        QTest::newRow("tabs around key and value") << QByteArray("[data]\r\n\tdelay\t=\tTrue\t\r\n") << "data" << "delay" << "True";
        QTest::newRow("blanks around a data.ini key")
            << QByteArray("[alarms]\r\n  09/05/24/12/1999 =  NPay  \r\n") << "alarms" << "09/05/24/12/1999" << "NPay";
        // Blanks around the brackets and around the name inside them are dropped.
        QTest::newRow("blanks around the section name") << QByteArray(" [ data ] \r\nk=1\r\n") << "data" << "k" << "1";
        // An empty value is returned as empty, not replaced by the default.
        QTest::newRow("empty value is a value") << QByteArray("[data]\r\nk=\r\n") << "data" << "k" << "";
        // Regression: the mark hid [data], and a returning user got the first-run installer.
        QTest::newRow("byte-order mark before the first header")
            << QByteArray("\xEF\xBB\xBF[data]\r\n2run=False\r\n") << "data" << "2run" << "False";
        QTest::newRow("byte-order mark before [alarms]")
            << QByteArray("\xEF\xBB\xBF[alarms]\r\n09/05/24/12/1999=NPay\r\n") << "alarms" << "09/05/24/12/1999" << "NPay";
        // The mark is skipped, but the key still comes before any header, so it is outside
        // [alarms].
        QTest::newRow("byte-order mark before a key with no header")
            << QByteArray("\xEF\xBB\xBF" "09/05/24/12/1999=NPay\r\n[alarms]\r\n") << "alarms" << "09/05/24/12/1999" << "nothing";
        // A header that repeats a name (case aside) continues that section, even after another
        // section in between.
        QTest::newRow("repeated section is one section")
            << QByteArray("[data]\r\na=1\r\n[other]\r\nc=9\r\n[Data]\r\nc=3\r\n") << "data" << "c" << "3";
        QTest::newRow("repeated [alarms] is one section")
            << QByteArray("[alarms]\r\n09/05/24/12/1999=NOne\r\n[other]\r\n10/00/24/12/1999=NOther\r\n[ALARMS]\r\n10/00/24/12/1999=NTwo\r\n")
            << "alarms" << "10/00/24/12/1999" << "NTwo";
        QTest::newRow("record before any header is in no section")
            << QByteArray("09/05/24/12/1999=NPay\r\n[alarms]\r\n") << "alarms" << "09/05/24/12/1999" << "nothing";
        QTest::newRow("setting before any header is in no section")
            << QByteArray("k=1\r\n[data]\r\n") << "data" << "k" << "nothing";
        QTest::newRow("key in another section only")
            << QByteArray("[other]\r\n09/05/24/12/1999=NPay\r\n[alarms]\r\n") << "alarms" << "09/05/24/12/1999" << "nothing";
        // Keys are matched only at the start of a line, not where their text appears inside a
        // message.
        QTest::newRow("key text inside another record's message")
            << QByteArray("[alarms]\r\n10/00/24/12/1999=Nsee 09/05/24/12/1999=x\r\n") << "alarms" << "09/05/24/12/1999" << "nothing";
        // The key must match whole, so neither a longer key that contains it nor one it is a
        // prefix of counts.
        QTest::newRow("key text inside a longer key")
            << QByteArray("[alarms]\r\n109/05/24/12/1999=Nx\r\n09/05/24/12/19990=Ny\r\n") << "alarms" << "09/05/24/12/1999" << "nothing";
        // The line starts with a key, so the bracket in its message does not begin a section.
        QTest::newRow("bracket in a message is no header")
            << QByteArray("[alarms]\r\n10/00/24/12/1999=N[note]\r\n09/05/24/12/1999=NPay\r\n") << "alarms" << "09/05/24/12/1999" << "NPay";
        // "[alarms] [x" opens [alarms]: the name ends at its first closing bracket.
        QTest::newRow("header line holding a second bracket")
            << QByteArray("[other]\r\n[alarms] [x\r\n09/05/24/12/1999=NPay\r\n") << "alarms" << "09/05/24/12/1999" << "NPay";
        const QString longMessage = QString(300, u'x');
        // A 300-character message comes back whole, the code letter and the mark included.
        QTest::newRow("value over 254 characters read whole")
            << QByteArray("[alarms]\r\n09/05/24/12/1999=N") + longMessage.toUtf8() + "}\r\n"
            << "alarms" << "09/05/24/12/1999" << QString(u'N' + longMessage + u'}');
    }

    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        put(content);
        // The default "nothing" marks a key that was not found.
        QCOMPARE(GetINI(m_file, section, key, QStringLiteral("nothing")), expected);
    }

    // A large file is read in pieces of 64 KiB; a key, or the rest of its line, cut by the end
    // of a piece is still found.
    void keyAcrossPieceBoundaries()
    {
        // The key line starts at byte 65536 + shift: 10 header bytes, plus 2 for "x=", the padding
        // and 2 for CR LF. At shift 0 the key begins exactly on the boundary. From -24 up, the
        // 33-byte record line is cut inside. At 1 to 4, the boundary falls inside or before the CR
        // LF that comes first.
        const QByteArray key = "09/05/24/12/1999";
        for (int shift = -24; shift <= 4; ++shift) {
            QByteArray content = "[alarms]\r\n";
            const qsizetype padding = 65536 + shift - content.size() - 4;
            content += "x=" + QByteArray(padding, 'p') + "\r\n";
            content += key + "=NPay the rent}\r\n";
            // A line of 70000 blanks, longer than a piece, comes before the last record, which has
            // no line end.
            content += QByteArray(70000, ' ') + "\r\n10/00/24/12/1999=Nlast";
            put(content);
            QCOMPARE(GetINI(m_file, Section, QString::fromLatin1(key), Nothing), QStringLiteral("NPay the rent}"));
            QCOMPARE(GetINI(m_file, Section, QStringLiteral("10/00/24/12/1999"), Nothing), QStringLiteral("Nlast"));
            QCOMPARE(GetINI(m_file, Section, QStringLiteral("11/00/24/12/1999"), Nothing), Nothing);
        }
    }

    void readWithoutFile()
    {
        // init removed the file, so the default comes back instead of an error.
        QCOMPARE(GetINI(m_file, QStringLiteral("alarms"), QStringLiteral("k"), QStringLiteral("nothing")),
                 QStringLiteral("nothing"));
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("file absent: created with its section")
            << QByteArray() << "alarms" << "09/05/24/12/1999" << "Nhello"
            << QByteArray("[alarms]\r\n09/05/24/12/1999=Nhello\r\n");
        // Section and key are matched ignoring case. The replaced line takes the key as passed
        // ("B"), while the header keeps its own spelling.
        QTest::newRow("replace in place keeps line order")
            << QByteArray("[alarms]\r\na=1\r\nb=2\r\nc=3\r\n") << "ALARMS" << "B" << "nothing"
            << QByteArray("[alarms]\r\na=1\r\nB=nothing\r\nc=3\r\n");
        // A new key goes after the last key line of its section, before the blank line that ends
        // it.
        QTest::newRow("new key appended at the end of its section")
            << QByteArray("[alarms]\r\na=1\r\n\r\n[other]\r\nx=9\r\n") << "alarms" << "b" << "2"
            << QByteArray("[alarms]\r\na=1\r\nb=2\r\n\r\n[other]\r\nx=9\r\n");
        QTest::newRow("section absent: added at the end")
            << QByteArray("[other]\r\nx=9\r\n") << "alarms" << "a" << "1"
            << QByteArray("[other]\r\nx=9\r\n[alarms]\r\na=1\r\n");
        // CR and LF each become one blank: "one\r\ntwo" turns into "one  two", with two blanks, so
        // a value can never start a new line.
        QTest::newRow("CR and LF inside a value become blanks")
            << QByteArray() << "alarms" << "a" << "one\r\ntwo\nthree"
            << QByteArray("[alarms]\r\na=one  two three\r\n");
        // When the file is rewritten, every line ends with CR LF.
        QTest::newRow("LF-only lines come back as CR LF")
            << QByteArray("[alarms]\na=1\n") << "alarms" << "a" << "2"
            << QByteArray("[alarms]\r\na=2\r\n");
        QTest::newRow("byte-order mark kept, its section found")
            << QByteArray("\xEF\xBB\xBF[data]\r\na=1\r\n") << "data" << "a" << "2"
            << QByteArray("\xEF\xBB\xBF[data]\r\na=2\r\n");
        QTest::newRow("key of a repeated section changed where it is")
            << QByteArray("[data]\r\na=1\r\n[other]\r\nx=9\r\n[Data]\r\nb=2\r\n") << "data" << "b" << "3"
            << QByteArray("[data]\r\na=1\r\n[other]\r\nx=9\r\n[Data]\r\nb=3\r\n");
        QTest::newRow("new key goes to the first section of the name")
            << QByteArray("[data]\r\na=1\r\n\r\n[other]\r\nx=9\r\n[Data]\r\nb=2\r\n") << "data" << "c" << "4"
            << QByteArray("[data]\r\na=1\r\nc=4\r\n\r\n[other]\r\nx=9\r\n[Data]\r\nb=2\r\n");
        // The line with blanks is found and written anew, without the blanks.
        QTest::newRow("key written with blanks is replaced in its line")
            << QByteArray("[data]\r\n delay = True \r\nz=1\r\n") << "data" << "delay" << "False"
            << QByteArray("[data]\r\ndelay=False\r\nz=1\r\n");
        QTest::newRow("CR-only lines come back as CR LF")
            << QByteArray("[alarms]\ra=1\r") << "alarms" << "b" << "2"
            << QByteArray("[alarms]\r\na=1\r\nb=2\r\n");
        // The key before the header is a different entry, so a line is added inside [alarms] and
        // the outer one stays.
        QTest::newRow("record before any header stays outside the section")
            << QByteArray("a=0\r\n[alarms]\r\n") << "alarms" << "a" << "1"
            << QByteArray("a=0\r\n[alarms]\r\na=1\r\n");
        // Bytes that are not valid UTF-8 survive on a line the write does not touch.
        QTest::newRow("lines it does not change keep their bytes")
            << QByteArray("[alarms]\r\nbad=\xff\xfe\r\n") << "alarms" << "a" << "1"
            << QByteArray("[alarms]\r\nbad=\xff\xfe\r\na=1\r\n");
    }

    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // Only the first row's empty QByteArray() is null. That row runs with no file, and every
        // other row starts from its bytes.
        if (!before.isNull())
            put(before);
        // QVERIFY requires WriteINI to report success before the file's bytes are compared.
        QVERIFY(WriteINI(m_file, section, key, value));
        QCOMPARE(contents(), after);
    }

    // A file every line of which ends with CR LF has its changed lines spliced into the bytes
    // read; any other file is put together line by line. Both ways place the keys alike: each
    // row is written once as it is and once with LF line ends, and both must come out as
    // `after`, with the same occupied keys. Keys are minutes, as in data.ini.
    void writeManyPlacesKeysAlike_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("entries"); // key=value, written as one writeManyWhereFree
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QStringList>("occupied"); // by writeManyWhereFree; none: by writeMany

        const QString k1 = QStringLiteral("09/05/24/12/1999"), k2 = QStringLiteral("10/00/24/12/1999");
        // k1 is retired in place. k2 is added after the last record line, not at the end of the
        // blank-free section's header.
        QTest::newRow("rescheduling: new key after the last record, old one retired")
            << QByteArray("[alarms]\r\n09/05/24/12/1999=HStretch\r\n08/00/24/12/1999=nothing\r\n")
            << QStringList{k2 + "=HStretch", k1 + "=nothing"}
            << QByteArray("[alarms]\r\n09/05/24/12/1999=nothing\r\n08/00/24/12/1999=nothing\r\n10/00/24/12/1999=HStretch\r\n")
            << QStringList();
        // Blank lines and lines of only blanks at the end of a section stay after the new key.
        QTest::newRow("new key before the blank lines that end the section")
            << QByteArray("[alarms]\r\n08/00/24/12/1999=NA\r\n\r\n \r\n[other]\r\nx=1\r\n")
            << QStringList{k1 + "=NB"}
            << QByteArray("[alarms]\r\n08/00/24/12/1999=NA\r\n09/05/24/12/1999=NB\r\n\r\n \r\n[other]\r\nx=1\r\n")
            << QStringList();
        // An empty section takes the new key right after its header, even with a mark and blanks
        // around the header.
        QTest::newRow("empty section: new key right after its header")
            << QByteArray("\xEF\xBB\xBF [ Alarms ] \r\n\r\n[other]\r\n09/05/24/12/1999=NOther\r\n")
            << QStringList{k1 + "=NB"}
            << QByteArray("\xEF\xBB\xBF [ Alarms ] \r\n09/05/24/12/1999=NB\r\n\r\n[other]\r\n09/05/24/12/1999=NOther\r\n")
            << QStringList();
        // "x=[not a header]" is a value, so no [alarms] exists and a new section is appended.
        QTest::newRow("section absent: added at the end")
            << QByteArray("09/05/24/12/1999=NOutside\r\n[other]\r\nx=[not a header]\r\n")
            << QStringList{k1 + "=NB"}
            << QByteArray("09/05/24/12/1999=NOutside\r\n[other]\r\nx=[not a header]\r\n[alarms]\r\n09/05/24/12/1999=NB\r\n")
            << QStringList();
        // The key's text stands first in a message, before the header, in another section.
        QTest::newRow("only the key's own line in the section counts")
            << QByteArray("09/05/24/12/1999=NOutside\r\n[alarms]\r\n08/00/24/12/1999=Nsee 09/05/24/12/1999=\r\n"
                          "[other]\r\n09/05/24/12/1999=NOther\r\n[ALARMS]\r\nnote [y]\r\n 09/05/24/12/1999 = NOld \r\n")
            << QStringList{k1 + "=NNew"}
            << QByteArray("09/05/24/12/1999=NOutside\r\n[alarms]\r\n08/00/24/12/1999=Nsee 09/05/24/12/1999=\r\n"
                          "[other]\r\n09/05/24/12/1999=NOther\r\n[ALARMS]\r\nnote [y]\r\n09/05/24/12/1999=NNew\r\n")
            << QStringList();
        // With two [alarms] sections, the new key joins the first one after its last record.
        QTest::newRow("a new section of the name is not the first one")
            << QByteArray("[alarms]\r\n08/00/24/12/1999=NA\r\n[other]\r\n[alarms]\r\n07/00/24/12/1999=NC\r\n")
            << QStringList{k1 + "=NB"}
            << QByteArray("[alarms]\r\n08/00/24/12/1999=NA\r\n09/05/24/12/1999=NB\r\n[other]\r\n[alarms]\r\n07/00/24/12/1999=NC\r\n")
            << QStringList();
        // writeManyWhereFree writes only into keys that are absent or hold the vacancy value. k1
        // is live, so it stays and is reported. The retired key is taken, and k2 is appended.
        QTest::newRow("occupied key left, vacant one taken, free one added")
            << QByteArray("[alarms]\r\n09/05/24/12/1999=NKeep\r\n08/00/24/12/1999=nothing\r\n")
            << QStringList{k1 + "=NNew", "08/00/24/12/1999=NNew", k2 + "=NNew"}
            << QByteArray("[alarms]\r\n09/05/24/12/1999=NKeep\r\n08/00/24/12/1999=NNew\r\n10/00/24/12/1999=NNew\r\n")
            << QStringList{k1};
        // Writing the value already stored leaves every byte, and the line ends, as they were.
        QTest::newRow("value unchanged: file unchanged")
            << QByteArray("[alarms]\r\n09/05/24/12/1999=nothing\r\n")
            << QStringList{k1 + "=nothing"}
            << QByteArray("[alarms]\r\n09/05/24/12/1999=nothing\r\n")
            << QStringList();
    }

    void writeManyPlacesKeysAlike()
    {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, entries);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, occupied);
        QList<Profile::Entry> list;
        for (const QString &e : entries)
            list.append({e.section(u'=', 0, 0), e.section(u'=', 1), {}});
        // Each row runs twice, first as written and then with LF line ends, so both write paths
        // meet the same expectations.
        for (const bool lfOnly : {false, true}) {
            put(lfOnly ? QByteArray(before).replace("\r\n", "\n") : before);
            QStringList found;
            // Rows with no occupied keys test writeMany. The others test writeManyWhereFree, with
            // Nothing as the vacancy value, collecting the keys it left in found.
            QVERIFY(occupied.isEmpty() ? Profile::writeMany(m_file, Section, list)
                                       : Profile::writeManyWhereFree(m_file, Section, list, Nothing, &found));
            // An unchanged file is not written, so it keeps its own line ends.
            const QByteArray expected = lfOnly && after == before ? QByteArray(after).replace("\r\n", "\n") : after;
            QCOMPARE(contents(), expected);
            // found must list exactly the occupied keys, in order; writeMany never fills it.
            QCOMPARE(found, occupied);
        }
    }

    // Regression: a write that cannot finish must leave the old file byte for byte and say so.
    // As root permissions stop nothing, a directory stands where the temporary file goes.
    void failedWriteKeepsOldFile()
    {
        const QByteArray before = "[alarms]\r\n09/05/24/12/1999=NPay the rent}\r\n";
        put(before);
        // A directory at the temporary file's path, with an entry inside it, so the temporary file
        // cannot be created.
        QVERIFY(QDir().mkpath(m_file + QStringLiteral(".new/blocker")));
        // The failure must be reported as false.
        QVERIFY(!WriteINI(m_file, QStringLiteral("alarms"), QStringLiteral("09/05/24/12/1999"), QStringLiteral("nothing")));
        QCOMPARE(contents(), before);
        // Removes the blocker so that later tests' writes can use the ".new" path again.
        QDir(m_file + QStringLiteral(".new")).removeRecursively();
    }

    // A 600 file keeps its 600: a write must not widen who can read the user's appointments.
    void writeKeepsPermissions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("600") << 0600;
        QTest::newRow("640") << 0640;
        QTest::newRow("664") << 0664;
    }

    void writeKeepsPermissions()
    {
        QFETCH(int, mode);
        put("[data]\r\na=1\r\n");
        // Sets the row's mode on the existing file before the write.
        QVERIFY(::chmod(QFile::encodeName(m_file).constData(), mode_t(mode)) == 0);
        QVERIFY(WriteINI(m_file, QStringLiteral("data"), QStringLiteral("a"), QStringLiteral("2")));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(m_file).constData(), &st) == 0);
        // The mode bits, special bits included, must match the mode set before the write.
        QCOMPARE(int(st.st_mode & 07777), mode);
        QCOMPARE(contents(), QByteArray("[data]\r\na=2\r\n"));
    }

    // A profile kept elsewhere behind a symbolic link (dotfiles) is written at its target; the
    // link stays a link.
    void writeGoesThroughSymbolicLink_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("link to a file") << true;
        QTest::newRow("link to a file not yet there") << false;
    }

    void writeGoesThroughSymbolicLink()
    {
        QFETCH(bool, targetExists);
        // The link target sits in a subfolder. The link is relative, so it is resolved against
        // m_dir, the link's own folder.
        const QString target = m_dir.filePath(QStringLiteral("elsewhere/real.ini"));
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        // A target left by the row before is removed, so the second row starts without one.
        QFile::remove(target);
        if (targetExists)
            QVERIFY(writeFile(target, "[data]\r\na=1\r\n"));
        // m_file itself becomes the link, pointing at the target through a relative path.
        QVERIFY(::symlink("elsewhere/real.ini", QFile::encodeName(m_file).constData()) == 0);
        QVERIFY(WriteINI(m_file, QStringLiteral("data"), QStringLiteral("b"), QStringLiteral("2")));
        QVERIFY(QFileInfo(m_file).isSymLink());
        // A missing target is created with just the new section and key.
        QCOMPARE(readFile(target), targetExists ? QByteArray("[data]\r\na=1\r\nb=2\r\n") : QByteArray("[data]\r\nb=2\r\n"));
        QCOMPARE(GetINI(m_file, QStringLiteral("data"), QStringLiteral("b"), QString()), QStringLiteral("2"));
        // No temporary file is left beside the link or beside the target.
        QVERIFY(!QFileInfo::exists(m_file + QStringLiteral(".new")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".new")));
        // Removes the target; init removes the link before the next row.
        QFile::remove(target);
    }

    // Regression: a mark, a missing header or CR-only line ends made the keyed read find
    // nothing while the scan still marked the days. Both read every fixture alike.
    void keyedReadAndScanAgree_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("live");

        const QStringList both = {QStringLiteral("09/05/24/12/1999"), QStringLiteral("10/00/24/12/1999")};
        // Three records. The third is retired, so it counts as not live.
        const QByteArray records = "09/05/24/12/1999=NPay the rent}\r\n10/00/24/12/1999=TWalk\r\n11/00/24/12/1999=nothing\r\n";
        QTest::newRow("plain") << QByteArray("[alarms]\r\n" + records) << both;
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[alarms]\r\n" + records) << both;
        // With no header, every record is outside [alarms], and nothing is live.
        QTest::newRow("header missing") << records << QStringList();
        // Only the record after the header is live. The ones before it are ignored even though
        // they come first.
        QTest::newRow("records before the header") << QByteArray(records + "[alarms]\r\n12/00/24/12/1999=NLate\r\n")
                                                   << QStringList{QStringLiteral("12/00/24/12/1999")};
        QTest::newRow("CR-only line ends") << QByteArray("[alarms]\r" + QByteArray(records).replace("\r\n", "\r")) << both;
        QTest::newRow("LF-only line ends") << QByteArray("[alarms]\n" + QByteArray(records).replace("\r\n", "\n")) << both;
        // [notes] in between hides its record. The repeated [Alarms] brings its own record back
        // in.
        QTest::newRow("another section between")
            << QByteArray("[alarms]\r\n09/05/24/12/1999=NPay the rent}\r\n[notes]\r\n10/00/24/12/1999=TWalk\r\n[Alarms]\r\n12/00/24/12/1999=NLate\r\n")
            << QStringList{QStringLiteral("09/05/24/12/1999"), QStringLiteral("12/00/24/12/1999")};
        QTest::newRow("blanks around key and value")
            << QByteArray("[alarms]\r\n 09/05/24/12/1999 = NPay the rent} \r\n10/00/24/12/1999=TWalk\r\n") << both;
        // The first line of a key is the one that counts, a retired one too.
        QTest::newRow("key written twice")
            << QByteArray("[alarms]\r\n09/05/24/12/1999=nothing\r\n09/05/24/12/1999=NPay the rent}\r\n10/00/24/12/1999=TWalk\r\n10/00/24/12/1999=TRun\r\n")
            << QStringList{QStringLiteral("10/00/24/12/1999")};
        // The scan tells keys apart by a bit per minute of a 32-year window: two keys 2^24
        // minutes apart share one, and then the lines before are counted exactly.
        QTest::newRow("keys sharing a bit, then written twice")
            << QByteArray("[alarms]\r\n00/00/01/01/2000=NFirst\r\n20/16/24/11/2031=NSecond\r\n"
                          "00/00/01/01/2000=NAgain\r\n20/16/24/11/2031=nothing\r\n")
            << QStringList{QStringLiteral("00/00/01/01/2000"), QStringLiteral("20/16/24/11/2031")};
        // The scan reads in pieces of 256 KiB: a CR LF cut by the end of the first, and a line
        // longer than a piece.
        const QByteArray head = "[alarms]\r\n", first = "09/05/24/12/1999=NPay the rent}";
        // pad makes the first piece end right after the CR that follows the first record. 10
        // header bytes plus pad, plus 2, plus the 31-byte record, plus 1 for the CR makes exactly
        // 262144, and the LF starts the second piece.
        const qsizetype pad = 256 * 1024 - head.size() - 2 - first.size() - 1;
        QTest::newRow("line end across pieces")
            << QByteArray(head + QByteArray(pad, 'x') + "\r\n" + first + "\r\n10/00/24/12/1999=T"
                          + QByteArray(300 * 1024, 'w') + "\r\n11/00/24/12/1999=nothing\r\n")
            << both;
    }

    void keyedReadAndScanAgree()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, live);
        put(content);
        // A single try, with no retries and no pauses.
        const ScanResult scanned = scan(m_file, 1);
        QVERIFY(scanned.opened);
        QStringList scannedKeys;
        for (const AlarmRecord &r : scanned.records) {
            scannedKeys << r.key;
            // Each scanned record's value must equal what the keyed read gives for its key.
            QCOMPARE(GetINI(m_file, Section, r.key, Nothing), r.value());
        }
        // The scanned keys, in file order, are exactly the row's live keys.
        QCOMPARE(scannedKeys, live);
        for (const char *key : {"09/05/24/12/1999", "10/00/24/12/1999", "11/00/24/12/1999", "12/00/24/12/1999"}) {
            // A retired record reads as Nothing, so it counts as not found, the same as an absent
            // key.
            const bool found = GetINI(m_file, Section, QLatin1String(key), Nothing) != Nothing;
            QCOMPARE(found, live.contains(QLatin1String(key)));
        }
    }

    // A reader that knows one version of the file learns this program's writes since from
    // what they wrote; a write of another program in between leaves it to read the file.
    void ownChangesFollowOnlyThisProgramsWrites()
    {
        put("[alarms]\r\n09/05/24/12/1999=NOne\r\n");
        // Identifies the file as it stands now, taken again at each call.
        const auto identity = [this] { return Profile::FileIdentity::ofPath(QFile::encodeName(m_file)); };
        // The version known to the reader before any of this program's writes.
        const auto start = identity();
        QVERIFY(WriteINI(m_file, Section, QStringLiteral("10/00/24/12/1999"), QStringLiteral("TTwo")));
        // An entry of the same write in a section of its own is no change of [alarms].
        QVERIFY(Profile::writeMany(m_file, Section, {{QStringLiteral("10/00/24/12/1999"), Nothing, {}},
                                                     {QStringLiteral("10/00/25/12/1999"), QStringLiteral("TTwo"), {}},
                                                     {QStringLiteral("10/00/25/12/1999"), QStringLiteral("10/00/24"), ChosenSection}}));
        // A write to another section is part of this program's writes, but it brings no change to
        // [alarms].
        QVERIFY(Profile::write(m_file, QStringLiteral("notes"), QStringLiteral("a"), QStringLiteral("b")));
        const auto ours = identity();
        // Asks for the changes to the section between the two versions. "Alarms" differs in case
        // from Section and still matches.
        const auto written = Profile::ownChanges(m_file, QStringLiteral("Alarms"), start, ours);
        QVERIFY(written);
        QStringList lines;
        for (const Profile::Entry &e : *written)
            lines << e.key + u'=' + e.value;
        // The entries come in write order: the first write, then the writeMany entries for
        // [alarms]. The [chosen] entry and the [notes] write are left out.
        QCOMPARE(lines, (QStringList{"10/00/24/12/1999=TTwo", "10/00/24/12/1999=nothing", "10/00/25/12/1999=TTwo"}));

        // A change made outside this program's writes, so it has to be read from the file.
        put(contents() + "11/00/24/12/1999=NBy hand\r\n");
        // Once another write happened in between, no answer is given from either known version.
        QVERIFY(!Profile::ownChanges(m_file, Section, start, identity()));
        QVERIFY(!Profile::ownChanges(m_file, Section, ours, identity()));
        // With the file gone, there is no answer either.
        QFile::remove(m_file);
        QVERIFY(!Profile::ownChanges(m_file, Section, ours, identity()));
    }

    // The calendar's marks: the program's own writes are followed at once, without reading
    // the file; another program's change is read aside and told by ready().
    void monthDaysFollowOwnWritesAndReadOthersAside()
    {
        // December has one live record (24) and one retired record (3). The other record lies in
        // November.
        put("[alarms]\r\n09/05/24/12/1999=NOne\r\n10/00/03/12/1999=nothing\r\n08/00/05/11/1999=NOther month\r\n");
        const QDate today(1999, 12, 10);
        // Tracks which days of the month shown hold a live record.
        MonthDays month(m_file);
        QSignalSpy ready(&month, &MonthDays::ready);
        // The first refresh has nothing known yet. It reads the file aside, and ready() says when
        // that is done.
        month.refresh(today);
        QVERIFY(!month.isKnown());
        QVERIFY(ready.wait());
        // Only the 24th: the 3rd is retired, and the November record belongs to another month.
        QCOMPARE(month.days(), QSet<int>{24});

        // Three writes of this program: the 3rd revived, the 24th retired, and a November record
        // added.
        QVERIFY(WriteINI(m_file, Section, QStringLiteral("10/00/03/12/1999"), QStringLiteral("TBack")));
        QVERIFY(WriteINI(m_file, Section, QStringLiteral("09/05/24/12/1999"), Nothing));
        QVERIFY(WriteINI(m_file, Section, QStringLiteral("09/05/05/11/1999"), QStringLiteral("NOther month")));
        month.refresh(today);
        // The own writes are applied during refresh, so ready() has already fired a second time,
        // with no wait.
        QCOMPARE(ready.count(), 2);
        // The November record leaves December's days unchanged.
        QCOMPARE(month.days(), QSet<int>{3});

        // A record appended from outside, so the file has to be read again.
        put(contents() + "07/00/31/12/1999=NBy hand\r\n");
        month.refresh(today);
        // The outside change is not applied during refresh: no signal yet, until the read aside
        // finishes.
        QCOMPARE(ready.count(), 2);
        QVERIFY(ready.wait());
        QCOMPARE(month.days(), (QSet<int>{3, 31}));
    }

    // Exactly the retired records of [alarms] dated before today go, each with its line end;
    // every other byte stays.
    void compactionRemovesPastRetiredLines()
    {
        const QDate today(2026, 3, 10);
        put("\xEF\xBB\xBF"
            "09/00/01/03/2026=nothing\r\n"      // before the header: not in [alarms], stays
            "[alarms]\r\n"
            "09/00/09/03/2026=nothing\r\n"      // yesterday: goes
            "09/00/10/03/2026=nothing\r\n"      // today: stays
            "09/00/11/03/2026=nothing\r\n"      // deleted future appointment: stays
            "10/00/09/03/2026=HLive\r\n"        // live past record: stays
            "11/00/09/03/2026=Nothing\r\n"      // code N, message "othing": live, stays
            "12/00/31/12/1999 = nothing \n"     // blanks and an LF end: goes
            "bad/key/09/03/2026=nothing\r\n"    // no minute and date: stays
            "13/00/01/01/2026=nothing\r\n"      // a key that is also live further down: stays
            "\r\n"
            "[other]\r\n"
            "09/00/01/01/2026=nothing\r\n"      // another section: stays
            "[Alarms]\r\n"
            "13/00/01/01/2026=NUncovered\r\n"
            "14/00/01/01/2026=nothing\r\n"      // repeated section: goes
            "15/00/02/01/2026=nothing");        // last line without its end: goes
        // Compacting the file is expected to succeed.
        QVERIFY(compact(m_file, today));
        QCOMPARE(contents(), QByteArray("\xEF\xBB\xBF"
                                        "09/00/01/03/2026=nothing\r\n"
                                        "[alarms]\r\n"
                                        "09/00/10/03/2026=nothing\r\n"
                                        "09/00/11/03/2026=nothing\r\n"
                                        "10/00/09/03/2026=HLive\r\n"
                                        "11/00/09/03/2026=Nothing\r\n"
                                        "bad/key/09/03/2026=nothing\r\n"
                                        "13/00/01/01/2026=nothing\r\n"
                                        "\r\n"
                                        "[other]\r\n"
                                        "09/00/01/01/2026=nothing\r\n"
                                        "[Alarms]\r\n"
                                        "13/00/01/01/2026=NUncovered\r\n"));
    }

    // Regression: a line of [chosen] outlived its record's removal, and applied to the next
    // record saved under that key.
    void compactionRemovesChosenLinesOfGoneRecords()
    {
        put("[alarms]\r\n"
            "09/00/28/02/2026=nothing\r\n"
            "10/00/28/02/2026=XStranded\r\n"
            "09/00/28/03/2026=XRent\r\n"
            "[chosen]\r\n"
            "09/00/28/02/2026=09/00/31\r\n"   // its record goes: goes
            "10/00/28/02/2026=10/00/31\r\n"   // its record is live: stays
            "08/00/28/02/2026=08/00/31\r\n"   // no record at all: goes
            "09/00/28/03/2026=09/00/31\r\n"   // to come: stays
            "09/00/11/03/2026=nothing\r\n");  // retired, to come: stays
        QVERIFY(compact(m_file, QDate(2026, 3, 10)));
        QCOMPARE(contents(), QByteArray("[alarms]\r\n"
                                        "10/00/28/02/2026=XStranded\r\n"
                                        "09/00/28/03/2026=XRent\r\n"
                                        "[chosen]\r\n"
                                        "10/00/28/02/2026=10/00/31\r\n"
                                        "09/00/28/03/2026=09/00/31\r\n"
                                        "09/00/11/03/2026=nothing\r\n"));
    }

    void compactionWithNothingToRemoveLeavesTheFile()
    {
        const QByteArray before = "[alarms]\r\n09/00/10/03/2026=nothing\r\n10/00/09/03/2026=HLive\n";
        put(before);
        // compacted() reports false when it would remove nothing.
        QVERIFY(!compacted(before, QDate(2026, 3, 10)));
        // compact still succeeds, and the file's bytes stay as they were, the LF-only last line
        // included.
        QVERIFY(compact(m_file, QDate(2026, 3, 10)));
        QCOMPARE(contents(), before);
        // An absent file counts as success and is not created.
        QVERIFY(compact(m_dir.filePath(QStringLiteral("absent.ini")), QDate(2026, 3, 10)));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("absent.ini"))));
    }

    void leftoverOfACrashedWriteIsRemoved_data()
    {
        QTest::addColumn<QString>("leftover");
        // Both leftover names sit beside the data file: the write's new file and the copy of a
        // prepared move.
        QTest::newRow("a write's new file") << ".new";
        QTest::newRow("a move made ahead") << ".next";
    }
    void leftoverOfACrashedWriteIsRemoved()
    {
        QFETCH(QString, leftover);
        // The data file must survive the clean-up untouched.
        put("[alarms]\r\n09/05/24/12/1999=NPay\r\n");
        // A cut-off copy stands beside it as a leftover.
        QVERIFY(writeFile(m_file + leftover, "[alarms]\r\n09/05/2"));
        Profile::removeLeftover(m_file);
        QVERIFY(!QFileInfo::exists(m_file + leftover));
        QCOMPARE(contents(), QByteArray("[alarms]\r\n09/05/24/12/1999=NPay\r\n"));
    }

    // A write made ahead replaces the file only if nothing else changed it since; the file is
    // untouched until then, and no prepared copy is left behind whatever happens.
    void preparedWriteCommitsOnlyOverItsOwnBase_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("committed");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("another write") << "write" << false;
        QTest::newRow("an edit in place") << "edit" << false;
        QTest::newRow("its copy removed at a second start") << "leftover" << false;
        QTest::newRow("dropped without a commit") << "drop" << false;
    }
    void preparedWriteCommitsOnlyOverItsOwnBase()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, committed);
        const QByteArray before = "[alarms]\r\n09/05/24/12/1999=HStretch\r\n";
        put(before);
        // Mode 0600, so that the check at the end shows the committed file keeps it.
        QVERIFY(::chmod(QFile::encodeName(m_file).constData(), 0600) == 0);
        // The write is prepared in advance: the hourly record moved one hour on, the old key
        // retired.
        auto prepared = std::make_unique<Profile::PreparedWrite>(
            m_file, Section, QList<Profile::Entry>{{QStringLiteral("10/05/24/12/1999"), QStringLiteral("HStretch"), {}},
                                                   {QStringLiteral("09/05/24/12/1999"), Nothing, {}}});
        // Preparing leaves the data file untouched until commit.
        QVERIFY(prepared->isPrepared());
        QCOMPARE(contents(), before);
        QByteArray expected = before;
        if (meanwhile == "write") {
            // A write through WriteINI changes the file since the preparation, so commit is
            // refused. The file then holds what WriteINI left.
            QVERIFY(WriteINI(m_file, Section, QStringLiteral("08/00/24/12/1999"), QStringLiteral("NOther")));
            expected = contents();
        } else if (meanwhile == "edit") {
            QFile f(m_file);
            // Appending through QFile also changes the base, just as a write through this code
            // would.
            QVERIFY(f.open(QIODevice::Append));
            f.write("08/00/24/12/1999=NOther\r\n");
            f.close();
            expected = contents();
        } else if (meanwhile == "leftover") {
            // A second start deletes the prepared copy, and commit then has nothing to put in
            // place.
            Profile::removeLeftover(m_file);
        }
        // Destroying the object without commit must not touch the file.
        if (meanwhile == "drop")
            prepared.reset();
        else
            QCOMPARE(prepared->commit(), committed);
        if (committed)
            expected = "[alarms]\r\n09/05/24/12/1999=nothing\r\n10/05/24/12/1999=HStretch\r\n";
        QCOMPARE(contents(), expected);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(m_file).constData(), &st) == 0);
        // In every case the file keeps mode 0600.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        prepared.reset();
        // Whether committed, refused or dropped, no prepared copy is left behind.
        QVERIFY(!QFileInfo::exists(m_file + QStringLiteral(".next")));
    }

    // Regression: a kill between the two writes of a rescheduling left the appointment live
    // under both keys or under its past key only. A child moves an hourly record on and on
    // with one writeMany each, and is killed at random moments.
    void killedReschedulingLeavesOneLiveKey()
    {
        QByteArray base = "[alarms]\r\n";
        // At least 30000 lines, one record per minute from the first day on. Two of every three
        // are live and every third is retired.
        for (int i = 0; base.count('\n') < 30000; ++i) {
            const Due due{(i / 60) % 24, i % 60, QDate(2000, 1, 1).addDays(i / (24 * 60))};
            base += due.key().toUtf8() + (i % 3 ? "=TWater the plants\r\n" : "=nothing\r\n");
        }
        // The moving record comes last, after every line of base.
        const QByteArray moving = MovingStart.toUtf8() + '=' + MovingValue.toUtf8() + "\r\n";
        // The live records in base, which every round must keep.
        const int baseLive = scanOf(base).size();
        // A fixed seed, so every run uses the same kill delays.
        QRandomGenerator dice(20260310);
        int moved = 0, leftovers = 0;
        for (int round = 0; round < 50; ++round) {
            put(base + moving);
            QProcess child;
            // Runs this same test program as the child, through the "--move-on" branch of main.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--move-on"), m_file});
            QVERIFY(child.waitForReadyRead(30000)); // its first write is about to start
            // Kills after 1 to 119 ms, at a moment that falls anywhere in the child's stream of
            // writes.
            QThread::msleep(dice.bounded(1, 120));
            child.kill();
            QVERIFY(child.waitForFinished(30000));

            const QByteArray after = contents();
            // Every change falls after base, so a kill must never alter base's bytes.
            QVERIFY2(after.startsWith(base), "a line the writes do not change was altered");
            // No half-written line is left at the end.
            QVERIFY(after.endsWith("\r\n"));
            const QList<AlarmRecord> records = scanOf(after);
            // Exactly one live record more than base, so the moving record is live under exactly
            // one key.
            QCOMPARE(records.size(), baseLive + 1);
            // The last record in file order is the moving one.
            const AlarmRecord &record = records.last();
            QCOMPARE(record.value(), MovingValue);
            QCOMPARE(GetINI(m_file, Section, record.key, Nothing), MovingValue);
            // Every earlier key of the chain is retired.
            for (auto due = Due::fromKey(MovingStart); due->key() != record.key;
                 due = Alarms::nextOccurrence(*due, Repeat::Hourly))
                QCOMPARE(GetINI(m_file, Section, due->key(), QString()), Nothing);
            // Counts the rounds in which the child finished at least one move.
            if (record.key != MovingStart)
                ++moved;
            // A ".new" file means the kill fell in the middle of a write.
            if (QFileInfo::exists(m_file + QStringLiteral(".new")))
                ++leftovers;
            // The leftover is cleared before the next round, as a new start would clear it.
            Profile::removeLeftover(m_file);
            QVERIFY(!QFileInfo::exists(m_file + QStringLiteral(".new")));
        }
        qInfo("rounds in which the record had moved: %d of 50; killed in mid-write: %d", moved, leftovers);
        // If no round ever moved the record, the test would prove nothing about a write cut by a
        // kill.
        QVERIFY2(moved > 0, "the child never got a write done");
    }

    void savedTwiceForOneMinuteLeavesOneLine()
    {
        const QString file = m_file;
        WriteINI(file, Section, QStringLiteral("09/05/24/12/1999"), QStringLiteral("Nfirst"));
        WriteINI(file, Section, QStringLiteral("10/05/24/12/1999"), QStringLiteral("Nother"));
        // A second write of the same minute replaces its line, with no second line added.
        WriteINI(file, Section, QStringLiteral("09/05/24/12/1999"), QStringLiteral("Nsecond"));
        WriteINI(file, Section, QStringLiteral("10/05/24/12/1999"), Nothing);
        // A retired key that is written again takes its old line back.
        WriteINI(file, Section, QStringLiteral("10/05/24/12/1999"), QStringLiteral("Trevived"));
        QCOMPARE(contents(), QByteArray("[alarms]\r\n09/05/24/12/1999=Nsecond\r\n10/05/24/12/1999=Trevived\r\n"));
    }

    void parseLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("early");

        // Rows parse a full "key=value" line. Lines that give no live record have no other fields
        // to check.
        QTest::newRow("plain") << "09/05/24/12/1999=NPay the rent" << true << "N" << "Pay the rent" << false;
        // A trailing "}" sets early warning and is not part of the message.
        QTest::newRow("early warning") << "09/05/24/12/1999=CPay the rent}" << true << "C" << "Pay the rent" << true;
        QTest::newRow("message with = and /") << "09/05/24/12/1999=Ta=b/c" << true << "T" << "a=b/c" << false;
        // Regression: a code letter alone was listed as an appointment with an empty text.
        QTest::newRow("code letter alone") << "10/40/15/03/2027=Q" << false << "" << "" << false;
        // A code letter with only the mark also has no message, so it is not a record.
        QTest::newRow("code letter and mark alone") << "10/40/15/03/2027=Q}" << false << "" << "" << false;
        // Only one trailing "}" is taken as the mark, so "N}}" leaves "}" as the message.
        QTest::newRow("a mark as the message") << "10/40/15/03/2027=N}}" << true << "N" << "}" << true;
        QTest::newRow("retired") << "09/05/24/12/1999=nothing" << false << "" << "" << false;
        QTest::newRow("header") << "[alarms]" << false << "" << "" << false;
        QTest::newRow("short") << "abcd" << false << "" << "" << false;
        QTest::newRow("fields not numbers") << "xx/05/24/12/1999=Nhello" << false << "" << "" << false;
        // Fields must form a real date and time: no 31st of February, and no hour 24.
        QTest::newRow("no such date") << "09/05/31/02/1999=Nhello" << false << "" << "" << false;
        QTest::newRow("hour 24") << "24/05/24/12/1999=Nhello" << false << "" << "" << false;
    }

    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, live);
        const auto record = AlarmRecord::fromLine(line);
        QCOMPARE(record.has_value(), live);
        // Lines with no live record have nothing more to compare.
        if (!live)
            return;
        QTEST(QString(record->code), "code");
        QTEST(record->message, "message");
        QTEST(record->earlyWarning, "early");
        // key, "=" and value() rebuild the line exactly, so value() puts the code, the message and
        // the mark back together.
        QCOMPARE(record->key + u'=' + record->value(), line);
    }

    void codeTable()
    {
        // The table holds 14 codes.
        QCOMPARE(codes().size(), 14);
        for (const Code &c : codes()) {
            // Each letter looks up to itself. Each (repeat, confirm) pair leads back to the same
            // letter, so no two codes share a pair.
            QCOMPARE(codeFor(QLatin1Char(c.letter))->letter, c.letter);
            QCOMPARE(codeFor(c.repeat, c.confirm).letter, c.letter);
        }
        // Lower-case letters, and letters that are in no code, give no code.
        QVERIFY(!codeFor(u'n'));
        QVERIFY(!codeFor(u'B'));
    }

    void nextOccurrence_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<char>("code");
        QTest::addColumn<QString>("next");

        // Month steps keep the day, clamped to the end of a shorter month.
        QTest::newRow("monthly 31 January 2000") << "08/00/31/01/2000" << 'X' << "08/00/29/02/2000";
        // A yearly step from 29 February lands on 28 February of the next, non-leap year.
        QTest::newRow("yearly 29 February 2000") << "08/00/29/02/2000" << 'L' << "08/00/28/02/2001";
        // A quarterly step is three months: 30 November becomes 29 February.
        QTest::newRow("quarterly 30 November") << "08/00/30/11/1999" << 'I' << "08/00/29/02/2000";
        // 2100 is not a leap year.
        QTest::newRow("monthly into February 2100") << "08/00/31/01/2100" << 'C' << "08/00/28/02/2100";
        // The step carries over into the next day, month and year.
        QTest::newRow("daily across the year") << "23/15/31/12/1999" << 'T' << "23/15/01/01/2000";
        QTest::newRow("weekly across the month") << "07/30/28/02/2000" << 'Z' << "07/30/06/03/2000";
        QTest::newRow("hourly") << "09/05/24/12/1999" << 'H' << "10/05/24/12/1999";
        QTest::newRow("hourly 22:59") << "22/59/24/12/1999" << 'A' << "23/59/24/12/1999";
        // Left under its old key it would be due again after the restart in the same minute.
        QTest::newRow("hourly in the last hour") << "23/59/31/12/1999" << 'H' << "00/59/01/01/2000";
        // A once-only code has no next occurrence, which shows here as an empty key.
        QTest::newRow("once") << "09/05/24/12/1999" << 'N' << "";
        QTest::newRow("once with confirmation") << "09/05/24/12/1999" << 'R' << "";
    }

    void nextOccurrence()
    {
        QFETCH(QString, key);
        QFETCH(char, code);
        QFETCH(QString, next);
        const auto due = Due::fromKey(key);
        QVERIFY(due);
        // The row's letter is mapped to its repeat rule, and the rule alone decides the step.
        const auto moved = Alarms::nextOccurrence(*due, codeFor(QLatin1Char(code))->repeat);
        // An empty optional is compared as an empty key.
        QCOMPARE(moved ? moved->key() : QString(), next);
    }

    void scanPassesOverDamagedLines()
    {
        put("[alarms]\r\n"
            "09/05/24/12/1999=NFirst}\r\n"
            "\r\n"
            "garbage line without fields\r\n"
            "ab/cd/ef/gh/ijkl=Nnot numbers\r\n"
            "10/00/24/12/1999=nothing\r\n"
            "11/00/24/12/1999=TSecond\n"
            "12/00/24/12/1999=T");
        // Ten tries are allowed, but the file exists, so the first one opens it.
        const ScanResult result = scan(m_file, 10);
        QVERIFY(result.opened);
        // The last line, a code letter without a message, is damage like the others.
        QCOMPARE(result.records.size(), 2);
        QCOMPARE(result.records[0].message, QStringLiteral("First"));
        // The first record's trailing "}" set its early warning.
        QVERIFY(result.records[0].earlyWarning);
        // The second record is the LF-ended live line; the retired line and the damaged lines are
        // skipped.
        QCOMPARE(result.records[1].key, QStringLiteral("11/00/24/12/1999"));
    }

    // A record's line in [chosen] comes with it, whatever the case of the section's name (as
    // every section of the file is read), wherever the section stands; its lines are no records.
    void scanGivesRecordsTheirChosenLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("chosen"); // of 09/00/28/02/2027; empty: none

        const QByteArray records = "[alarms]\r\n09/00/28/02/2027=XRent\r\n10/00/28/02/2027=NCall\r\n";
        const QByteArray line = "09/00/28/02/2027=09/00/31\r\n";
        QTest::newRow("none") << records << QString();
        QTest::newRow("after [alarms]") << QByteArray(records + "[chosen]\r\n" + line) << QStringLiteral("09/00/31");
        QTest::newRow("before [alarms]") << QByteArray("[chosen]\r\n" + line + records) << QStringLiteral("09/00/31");
        QTest::newRow("name in capitals") << QByteArray(records + "[CHOSEN]\r\n" + line) << QStringLiteral("09/00/31");
        QTest::newRow("name in mixed case") << QByteArray(records + "[cHoSeN]\r\n" + line) << QStringLiteral("09/00/31");
        QTest::newRow("blanks around") << QByteArray(records + " [ Chosen ] \r\n 09/00/28/02/2027 = 09/00/31 \r\n")
                                       << QStringLiteral("09/00/31");
        // A damaged line in [chosen] is skipped, and the valid line after it is used.
        QTest::newRow("damaged line, then a good one")
            << QByteArray(records + "[chosen]\r\n09/00/28/02/2027=31\r\n" + line) << QStringLiteral("09/00/31");
    }

    void scanGivesRecordsTheirChosenLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, chosen);
        put(content);
        for (const bool filtered : {false, true}) {
            // The filter keeps only records at hour 9. The empty third argument gives no pause
            // between tries.
            const ScanResult result = filtered ? scan(m_file, 1, {}, [](const RecordLine &l) { return l.due.hour == 9; })
                                               : scan(m_file, 1);
            QVERIFY(result.opened);
            // Every row has an [alarms] header, so the header is never reported missing.
            QVERIFY(!result.headerMissing);
            QStringList keys;
            for (const AlarmRecord &r : result.records)
                keys << r.key;
            const QStringList expected = filtered ? QStringList{"09/00/28/02/2027"}
                                                  : QStringList{"09/00/28/02/2027", "10/00/28/02/2027"};
            QCOMPARE(keys, expected);
            // The record keeps its [chosen] line whether or not a filter was used. An empty string
            // means none.
            QCOMPARE(result.records[0].chosen ? result.records[0].chosen->text() : QString(), chosen);
            if (!filtered)
                QVERIFY(!result.records[1].chosen);
        }
    }

    void scanRetriesThenGivesUp()
    {
        int pauses = 0;
        // The file does not exist. Eleven tries leave ten pauses between them, after which scan
        // gives up.
        const ScanResult result = scan(m_file, 11, [&] { ++pauses; });
        QVERIFY(!result.opened);
        QCOMPARE(pauses, 10);
    }
};

// Custom main, so the same binary can also serve as the kill test's child.
int main(int argc, char **argv)
{
    // QCoreApplication provides the event loop for QProcess, the timers and QSignalSpy::wait.
    QCoreApplication app(argc, argv);
    // Child mode: moves the record on until its parent is gone, and skips the tests.
    if (argc == 3 && qstrcmp(argv[1], "--move-on") == 0)
        return moveOn(QString::fromLocal8Bit(argv[2]));
    tst_store test;
    // Records the source folder, so that test data can be found relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_store.moc"
