// The guide and its opening: every help context and every window name
// answers with a page the build made, every page's links and images
// resolve, F1 opens the page of the window or menu in front, and without
// the desktop's browser the page shows in the program's own window.
#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolButton>

#include "config/config.h"
#include "factory/factory.h"
#include "journals/journals.h"
#include "modules/modules.h"
#include "network/network.h"
#include "shell/dialogs/help_browser.h"
#include "shell/dialogs/settings_windows.h"
#include "shell/main/main_window.h"
#include "shell/services/help.h"
#include "shell/services/service_commands.h"
#include "support/app_test_support.h"

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyEntryNamesAGuidePage();
    void everyMenuOfTheMainWindowHasItsPage();
    void everyWindowOfTheProgramHasItsPage();
    void linksAndImagesResolve();
    void f1OpensThePageOfTheWindowInFront();
    void withoutABrowserTheProgramShowsThePage();
    void withoutTheGuideTheUserIsTold();

private:
    static QString guideDir() { return QStringLiteral(PW_GUIDE_SHARE) + "/phasewarden/help"; }
    std::unique_ptr<pwtest::TempSettings> settings_;
    std::unique_ptr<pwtest::ScriptedServices> s_;
    std::unique_ptr<pw::MainWindow> w_;
    QList<QUrl> opened_;
};

void TestHelp::init() {
    // The guide the build made, as an installed one is found.
    qputenv("XDG_DATA_DIRS", PW_GUIDE_SHARE);
    settings_ = std::make_unique<pwtest::TempSettings>();
    s_ = std::make_unique<pwtest::ScriptedServices>();
    pw::services().factoryMode = true;
    w_ = std::make_unique<pw::MainWindow>(pw::services());
    opened_.clear();
    w_->help().setUrlOpener([this](const QUrl &u) {
        opened_.append(u);
        return true;
    });
}

void TestHelp::cleanup() {
    w_.reset();
    s_.reset();
    settings_.reset();
    pw::services().factoryMode = false;
}

void TestHelp::everyEntryNamesAGuidePage() {
    QVERIFY2(QFileInfo(guideDir() + "/index.html").isFile(), qPrintable(guideDir()));
    for (const auto &list : {pw::helpContextTable(), pw::helpNameTable()})
        for (const pw::HelpEntry &e : list)
            QVERIFY2(QFileInfo(guideDir() + "/" + e.page).isFile(), qPrintable(e.key + " -> " + e.page));
    // The help contexts of the main window's menus.
    for (int context : {4, 5, 7, 10, 12, 106}) QVERIFY(!pw::helpPageForContext(context).isEmpty());
    QVERIFY(pw::helpPageForContext(9999).isEmpty());
}

void TestHelp::everyMenuOfTheMainWindowHasItsPage() {
    // Each menu of the main window answers with its own page, not the
    // main window's or the contents; a submenu with the page of its menu.
    const QList<QMenu *> menus = w_->findChildren<QMenu *>();
    QVERIFY(menus.size() >= 10);
    for (QMenu *m : menus) {
        const QString page = pw::helpPageFor(m);
        QVERIFY2(page != QLatin1String("main-window.html") && page != pw::helpIndexPage(),
                 qPrintable(m->objectName() + " -> " + page));
    }
    QCOMPARE(pw::helpPageFor(w_->menuByName("MPopupKV")), QStringLiteral("maker-menu.html"));
    QCOMPARE(pw::helpPageFor(w_->menuByName("MPopup5309")), QStringLiteral("model17-menu.html"));
    QCOMPARE(pw::helpPageFor(w_->menuByName("MenuOpenPortMenu")), QStringLiteral("port-menu.html"));
    QCOMPARE(pw::helpPageFor(w_.get()), QStringLiteral("main-window.html"));
    QCOMPARE(pw::helpPageFor(nullptr), pw::helpIndexPage());
}

void TestHelp::everyWindowOfTheProgramHasItsPage() {
    // The subsystems as the program creates them (factory mode: all of
    // them); each window they made answers F1 with a page of its own.
    pw::Services &s = pw::services();
    pw::SettingsWindows settingsWindows(s, *w_);
    pw::ServiceCommands serviceCommands(s, *w_);
    pw::Config config(s, *w_);
    pw::Journals journals(s, *w_);
    pw::Network network(s, *w_);
    pw::Modules modules(s, *w_);
    pw::Factory factory(s, *w_);
    const QList<QDialog *> windows = w_->findChildren<QDialog *>();
    QVERIFY(windows.size() >= 10);
    for (QDialog *d : windows) {
        const QString page = pw::helpPageFor(d);
        QVERIFY2(page != QLatin1String("main-window.html") && page != pw::helpIndexPage(),
                 qPrintable(QString::fromLatin1(d->metaObject()->className()) + " '" + d->objectName() + "' -> " +
                            page));
    }
}

void TestHelp::linksAndImagesResolve() {
    static const QRegularExpression ref(QStringLiteral("(?:href|src)=\"([^\"]+)\""));
    QDirIterator it(guideDir(), {QStringLiteral("*.html")}, QDir::Files);
    int pages = 0;
    while (it.hasNext()) {
        const QString page = it.next();
        ++pages;
        QFile f(page);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        QVERIFY2(!html.contains(QLatin1String(".md\"")) && !html.contains(QLatin1String(".md#")),
                 qPrintable(page + ": a link still names a Markdown page"));
        for (auto m = ref.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            if (target.startsWith(QLatin1String("http")) || target.startsWith(QLatin1String("mailto:"))) continue;
            const QString file = target.section('#', 0, 0);
            if (file.isEmpty()) continue;
            QVERIFY2(QFileInfo(QFileInfo(page).dir(), file).isFile(), qPrintable(page + " -> " + target));
        }
    }
    // Every page is reachable from the contents.
    QFile index(guideDir() + "/index.html");
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QString contents = QString::fromUtf8(index.readAll());
    QDirIterator all(guideDir(), {QStringLiteral("*.html")}, QDir::Files);
    while (all.hasNext()) {
        const QString name = QFileInfo(all.next()).fileName();
        if (name != QLatin1String("index.html"))
            QVERIFY2(contents.contains("\"" + name + "\""), qPrintable(name + " is not in the contents"));
    }
    QVERIFY(pages > 30);
}

void TestHelp::f1OpensThePageOfTheWindowInFront() {
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QTest::keyClick(w_.get(), Qt::Key_F1);
    QCOMPARE(opened_.size(), 1);
    QCOMPARE(opened_.last().fileName(), QStringLiteral("main-window.html"));
    QVERIFY(opened_.last().isLocalFile());

    // A window of a subsystem in front: its own page.
    QDialog dialog(w_.get());
    dialog.setObjectName("TfmVX7302");
    auto *field = new QLineEdit(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(field, Qt::Key_F1);
    QCOMPARE(opened_.last().fileName(), QStringLiteral("vx7302.html"));
    dialog.close();

    // "Помощь": the contents.
    w_->commandButton("HelpButton")->click();
    QCOMPARE(opened_.last().fileName(), QStringLiteral("index.html"));
    QVERIFY(s_->backend.messages.isEmpty());
}

void TestHelp::withoutABrowserTheProgramShowsThePage() {
    w_->help().setUrlOpener([](const QUrl &) { return false; });
    QVERIFY(w_->help().open(QStringLiteral("clock.html")));
    pw::HelpBrowser *b = w_->help().fallback();
    QVERIFY(b);
    QVERIFY(b->isVisible());
    QCOMPARE(b->browser()->source().fileName(), QStringLiteral("clock.html"));
    QVERIFY(b->browser()->toPlainText().contains(QStringLiteral("Корректировка времени")));
    // A page that is not in the guide, or a path, opens the contents.
    for (const QString &page : {QStringLiteral("nothing.html"), QStringLiteral("../index.html"),
                                QStringLiteral("/etc/passwd")}) {
        QVERIFY(w_->help().open(page));
        QCOMPARE(b->browser()->source().fileName(), QStringLiteral("index.html"));
    }
    b->close();
}

void TestHelp::withoutTheGuideTheUserIsTold() {
    QTemporaryDir empty;
    qputenv("XDG_DATA_DIRS", empty.path().toLocal8Bit());
    QVERIFY(pw::helpPageFile(QStringLiteral("index.html")).isEmpty());
    QVERIFY(!w_->help().open(pw::helpIndexPage()));
    QVERIFY(opened_.isEmpty());
    QCOMPARE(s_->backend.messages.size(), 1);
    QCOMPARE(s_->backend.messages[0].text, QStringLiteral("Справка Phasewarden не установлена"));
}

QTEST_MAIN(TestHelp)
#include "tst_app_help.moc"
