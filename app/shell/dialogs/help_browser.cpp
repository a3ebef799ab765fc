/*
 * Resolves a guide page to a file and shows it, first through the URL opener (the desktop's by
 * default) and, when that is unset or declines, in an application-modal HelpBrowser. The browser
 * is made on first need under parent_, then reused for every later page. helpPageFile confines a
 * page to a bare name in the guide's folder and falls back to the contents page.
 */
#include "shell/dialogs/help_browser.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "shell/services/help.h"
#include "shell/services/links.h"
#include "shell/services/ui.h"

namespace pw {

QString helpPageFile(const QString &page) {
    const QString index = installedHelpFile();
    if (index.isEmpty()) return {};
    // A bare file name inside the guide's folder only.
    if (page.isEmpty() || page.contains('/') || page.contains('\\') || page.startsWith('.')) return index;
    const QString file = QFileInfo(index).absolutePath() + "/" + page;
    // A name that passes the check but is not a file there also gives the contents page, e.g.
    // "missing.html" gives the index path.
    return QFileInfo(file).isFile() ? file : index;
}

HelpBrowser::HelpBrowser(QWidget *parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
    setObjectName("HelpBrowser");
    setWindowTitle(QStringLiteral("Справка Phasewarden"));
    setWindowModality(Qt::ApplicationModal);
    browser_->setObjectName("HelpText");
    // Pages of the guide are followed here; nothing outside it is opened.
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    resize(720, 560);
}

void HelpBrowser::showPage(const QString &file) {
    // The page's own folder becomes the search path, so relative links and images inside the guide
    // resolve.
    browser_->setSearchPaths({QFileInfo(file).absolutePath()});
    browser_->setSource(QUrl::fromLocalFile(file));
    show();
    raise();
    activateWindow();
}

HelpOpener::HelpOpener(Ui &ui, QWidget *parent)
    : ui_(ui), parent_(parent), openUrl_([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {}

HelpOpener::~HelpOpener() = default;  // the window goes with its parent

bool HelpOpener::open(const QString &page) {
    const QString file = helpPageFile(page);
    if (file.isEmpty()) {
        ui_.showInfo(QStringLiteral("Справка Phasewarden не установлена"));
        return false;
    }
    // An empty opener (setUrlOpener can clear it) or one returning false both lead to the fallback
    // window.
    if (openUrl_ && openUrl_(QUrl::fromLocalFile(file))) return true;
    // Made once and kept; its Qt parent is parent_, so it is never deleted here.
    if (!browser_) browser_ = new HelpBrowser(parent_);
    browser_->showPage(file);
    return true;
}

}  // namespace pw
