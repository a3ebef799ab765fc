// The command line: the factory keyword, --demo, --help, --version.
#include <QProcess>

#include "shell/main/command_line.h"
#include "support/app_test_support.h"

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void factoryKeyword_data();
    void factoryKeyword();
    void linuxOptions();
    void helpAndVersionText();
};

// Each row pairs an argument list with the expected factory flag. The flag is set only when the
// first argument is exactly the keyword: case matters, a trailing blank or an extra letter fails,
// and the keyword in a later place does not count, even after --demo. Arguments after the keyword
// do not clear it.
void TestCommandLine::factoryKeyword_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("factory");
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("exact first") << QStringList{"MILLBROOK"} << true;
    QTest::newRow("exact first, more after") << QStringList{"MILLBROOK", "x", "--demo"} << true;
    QTest::newRow("lower case") << QStringList{"millbrook"} << false;
    QTest::newRow("mixed case") << QStringList{"Millbrook"} << false;
    QTest::newRow("second argument") << QStringList{"x", "MILLBROOK"} << false;
    QTest::newRow("after --demo") << QStringList{"--demo", "MILLBROOK"} << false;
    QTest::newRow("with a blank") << QStringList{"MILLBROOK "} << false;
    QTest::newRow("prefix") << QStringList{"MILLBROOKS"} << false;
}

void TestCommandLine::factoryKeyword() {
    QFETCH(QStringList, args);
    QFETCH(bool, factory);
    QCOMPARE(pw::parseCommandLine(args).factory, factory);
}

// The flags are independent, so the keyword and --demo together set both. "-h" is taken like
// "--help", and --client is set only when it is given. An unknown option and a stray word set
// nothing.
void TestCommandLine::linuxOptions() {
    auto c = pw::parseCommandLine(QStringList{"MILLBROOK", "--demo"});
    QVERIFY(c.factory && c.demo && !c.help && !c.version);
    c = pw::parseCommandLine(QStringList{"--help"});
    QVERIFY(c.help);
    c = pw::parseCommandLine(QStringList{"-h"});
    QVERIFY(c.help);
    c = pw::parseCommandLine(QStringList{"--version"});
    QVERIFY(c.version);
    c = pw::parseCommandLine(QStringList{"--demo", "--client"});
    QVERIFY(c.demo && c.client);
    QVERIFY(!pw::parseCommandLine(QStringList{"--demo"}).client);
    c = pw::parseCommandLine(QStringList{"--unknown", "stray"});  // ignored
    QVERIFY(!c.factory && !c.demo && !c.help && !c.version);
    // The argc/argv form treats argv[0] as the program name, so "MILLBROOK" at argv[1] still
    // counts as the first argument.
    const char *argv[] = {"phasewarden", "MILLBROOK", "--demo"};
    c = pw::parseCommandLine(3, argv);
    QVERIFY(c.factory && c.demo);
}

// The help text names the program it is given in its usage line. The version text is the program
// name, a space, the version and a newline.
void TestCommandLine::helpAndVersionText() {
    QVERIFY(pw::helpText("phasewarden").startsWith("Usage: phasewarden"));
    QVERIFY(pw::helpText("phasewarden").contains("--demo"));
    QCOMPARE(pw::versionText(), QString("phasewarden %1\n").arg(pw::programVersion()));
    QVERIFY(!pw::programVersion().isEmpty());
}

QTEST_MAIN(TestCommandLine)
#include "tst_app_command_line.moc"
