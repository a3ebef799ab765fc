// Opens a page of the installed guide: in the desktop's browser when it
// takes the page, otherwise in a plain text browser window of our own, so
// F1 and "Помощь" never fail silently. Without an installed guide the user
// is told so.
//
// The fallback window is application-modal: a window that is not modal
// would take the focus from the main window, which closes the working
// canal.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QTextBrowser;

namespace pw {

class Ui;

// The fallback: one page at a time, its links followed inside the window.
class HelpBrowser : public QDialog {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget *parent = nullptr);
    void showPage(const QString &file);
    QTextBrowser *browser() const { return browser_; }

private:
    QTextBrowser *browser_;
};

class HelpOpener {
public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    HelpOpener(Ui &ui, QWidget *parent);
    ~HelpOpener();

    // The desktop's opener by default (QDesktopServices::openUrl); tests
    // put a double here.
    void setUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }
    // Opens a page (a file name inside the guide's folder; an unknown
    // page opens the contents). False, after a message, when no guide is
    // installed.
    bool open(const QString &page);
    // The fallback window; null until it was needed.
    HelpBrowser *fallback() const { return browser_; }

private:
    Ui &ui_;
    QWidget *parent_;
    UrlOpener openUrl_;
    HelpBrowser *browser_ = nullptr;
};

// Where the guide's page file is: empty when no guide is installed; the
// contents page when `page` is not in the guide or is not a plain name.
QString helpPageFile(const QString &page);

}  // namespace pw
