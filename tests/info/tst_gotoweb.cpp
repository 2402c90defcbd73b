// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/gotoweb.h"
#include "tests/support/stderrcapture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Points PATH at one folder for the life of the object.
class PathOverride
{
public:
    explicit PathOverride(const QString& folder) : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(folder));
    }
    // Runs on leaving the scope, so PATH comes back even when a failed check returns early from
    // the test.
    ~PathOverride() { qputenv("PATH", m_saved); }
    PathOverride(const PathOverride&) = delete;
    PathOverride& operator=(const PathOverride&) = delete;

private:
    QByteArray m_saved;
};

// A missing file reads as empty, which lets the tests poll for a record that the opener has not
// written yet.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY returns from this function only: the test is marked as failed, but the caller
// goes on.
void writeScript(const QString& path, const QByteArray& body, bool executable)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(body);
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QVERIFY(file.setPermissions(permissions));
}

} // namespace

class TestGoToWeb : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row. Fresh numbered names, bin-1 and record-1 at
    // first, keep a late opener from an earlier round out of this one's record.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_bin = m_dir.filePath(QStringLiteral("bin-%1").arg(++m_round));
        QVERIFY(QDir().mkpath(m_bin));
        m_record = m_dir.filePath(QStringLiteral("record-%1").arg(m_round));
    }

    void hasDefaultsOfItsOwn()
    {
        TGoToWeb link;
        QVERIFY(link.Url().startsWith(QLatin1String("https://")));
        QVERIFY(link.EMail().contains(QLatin1Char('@')));
        QCOMPARE(link.property("Url").toString(), link.Url());
        // setProperty returns true only for a declared property, so a misspelt or undeclared name
        // would fail here.
        QVERIFY(link.setProperty("EMail", QStringLiteral("a@b.example")));
        QCOMPARE(link.EMail(), QStringLiteral("a@b.example"));
    }

    // Each row but the first holds characters that a shell would split on or interpret. Run
    // through a shell, the third would create a file named pwned.
    void passesTheAddressAsOneArgument_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("home page") << QStringLiteral("https://zorvik.example/");
        QTest::newRow("space") << QStringLiteral("https://zorvik.example/a b");
        QTest::newRow("shell words") << QStringLiteral("https://x.example/;touch pwned;$(id)`id`");
        QTest::newRow("query") << QStringLiteral("https://x.example/?a=1&b='2'\"|>out");
    }

    // The stand-in opener records each call as its argument count and its arguments.
    void passesTheAddressAsOneArgument()
    {
        QFETCH(QString, url);
        writeScript(m_bin + QStringLiteral("/xdg-open"),
                    "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >>'" + QFile::encodeName(m_record) +
                        "'\necho >>'" + QFile::encodeName(m_record) + "'\n",
                    true);
        const PathOverride path(m_bin + QStringLiteral(":/bin:/usr/bin"));
        TGoToWeb link;
        link.setUrl(url);
        QVERIFY(link.GoToWeb());
        const QByteArray expected = "1|" + url.toUtf8() + "|\n";
        // The opener is a process of its own and may write after GoToWeb has returned, so the
        // record is polled.
        QTRY_COMPARE(readAll(m_record), expected);
        QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
        QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("out"))));
    }

    void eachCallIsOneRequest()
    {
        writeScript(m_bin + QStringLiteral("/xdg-open"),
                    "#!/bin/sh\necho \"$1\" >>'" + QFile::encodeName(m_record) + "'\n", true);
        const PathOverride path(m_bin + QStringLiteral(":/bin:/usr/bin"));
        TGoToWeb link;
        link.setUrl(QStringLiteral("https://temra-rudeda.example/"));
        QVERIFY(link.GoToWeb());
        // The whole file is compared, so a request made twice would show as an extra line.
        QTRY_COMPARE(readAll(m_record), QByteArray("https://temra-rudeda.example/\n"));
        QVERIFY(link.GoToWeb());
        QTRY_COMPARE(readAll(m_record),
                     QByteArray("https://temra-rudeda.example/\nhttps://temra-rudeda.example/\n"));
    }

    // A failing opener was still started: the result tells only whether it could be started.
    void aStartedOpenerCountsEvenIfItFails()
    {
        // The touch comes before the failing exit and leaves proof that the script ran.
        writeScript(m_bin + QStringLiteral("/xdg-open"),
                    "#!/bin/sh\ntouch '" + QFile::encodeName(m_record) + "'\nexit 3\n", true);
        const PathOverride path(m_bin + QStringLiteral(":/bin:/usr/bin"));
        TGoToWeb link;
        QVERIFY(link.GoToWeb());
        QTRY_VERIFY(QFile::exists(m_record));
    }

    void noOpenerStartsNothingAndSaysNothing_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("none on PATH") << false;
        QTest::newRow("not executable") << true;
    }

    void noOpenerStartsNothingAndSaysNothing()
    {
        QFETCH(bool, present);
        if (present)
            writeScript(m_bin + QStringLiteral("/xdg-open"),
                        "#!/bin/sh\ntouch '" + QFile::encodeName(m_record) + "'\n", false);
        const QString errors = m_dir.filePath(QStringLiteral("stderr-%1").arg(m_round));
        bool started = true;
        {
            // Only the test's own folder is on PATH, so an opener installed on the system cannot
            // be found.
            const PathOverride path(m_bin);
            const StderrCapture capture(errors);
            TGoToWeb link;
            link.setUrl(QStringLiteral("https://zorvik.example/"));
            // Kept in a variable outside the block, so that the checks run after the capture has
            // ended and PATH is restored.
            started = link.GoToWeb();
        }
        QVERIFY(!started);
        QCOMPARE(readAll(errors), QByteArray());
        QTest::qWait(200); // a wrongly started opener would have written by now
        QVERIFY(!QFile::exists(m_record));
    }

private:
    QTemporaryDir m_dir;
    QString m_bin;
    QString m_record;
    // One object runs all the tests, so the number keeps growing and names do not repeat within
    // m_dir.
    int m_round = 0;
};

// Creates no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestGoToWeb)
#include "tst_gotoweb.moc"
