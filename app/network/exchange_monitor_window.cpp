// The exchange monitor window.
#include "network/exchange_monitor_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/services/report_tool.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw::net {

ExchangeMonitorWindow::ExchangeMonitorWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), timer_(new QTimer(this)) {
    setObjectName("TfmExchangeMonitor");
    setWindowTitle(QStringLiteral("Монитор обмена"));
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    portFilter_ = new QComboBox;
    portFilter_->setObjectName("PortFilter");
    // Its empty data stands for all ports, matching the trace's filter for an empty port.
    portFilter_->addItem(QStringLiteral("Все порты"), QString());
    ascii_ = new QCheckBox(QStringLiteral("ASCII"));
    ascii_->setObjectName("AsciiBox");
    pause_ = new QCheckBox(QStringLiteral("Пауза"));
    pause_->setObjectName("PauseBox");
    auto *clear = new QPushButton(QStringLiteral("Очистить"));
    clear->setObjectName("ClearButton");
    auto *save = new QPushButton(QStringLiteral("Сохранить"));
    save->setObjectName("SaveButton");
    for (QPushButton *b : {clear, save}) b->setAutoDefault(false);
    bar->addWidget(portFilter_);
    bar->addWidget(ascii_);
    bar->addWidget(pause_);
    bar->addStretch();
    bar->addWidget(clear);
    bar->addWidget(save);
    layout->addLayout(bar);
    view_ = new QPlainTextEdit;
    view_->setObjectName("ExchangeView");
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The view keeps no more lines than the trace's ring.
    view_->setMaximumBlockCount(ExchangeTrace::kCapacity);
    layout->addWidget(view_);
    resize(760, 420);

    connect(timer_, &QTimer::timeout, this, &ExchangeMonitorWindow::refresh);
    connect(clear, &QPushButton::clicked, this, &ExchangeMonitorWindow::clearLines);
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    connect(ascii_, &QCheckBox::toggled, this, &ExchangeMonitorWindow::showRows);
    connect(portFilter_, &QComboBox::currentIndexChanged, this, &ExchangeMonitorWindow::showRows);
    // On resume, refresh runs at once to show what gathered while paused, rather than waiting for
    // the timer.
    connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
        trace_.setPaused(on);
        if (!on) refresh();
    });
}

ExchangeMonitorWindow::~ExchangeMonitorWindow() { trace_.uninstall(); }

void ExchangeMonitorWindow::openWindow() {
    // The hook is installed only once; the 200 ms timer then moves pending lines into the ring.
    if (!trace_.installed()) trace_.install();
    timer_->start(200);
    show();
    raise();
}

void ExchangeMonitorWindow::refresh() {
    // Nothing new, or paused, means no redraw.
    if (trace_.take() == 0) return;
    // New ports are added to the filter; if that moves the selection, it is put back on the port
    // chosen before.
    const QString current = portFilter_->currentData().toString();
    for (const QString &port : trace_.ports())
        if (portFilter_->findData(port) < 0) portFilter_->addItem(port, port);
    if (portFilter_->currentData().toString() != current) portFilter_->setCurrentIndex(portFilter_->findData(current));
    showRows();
}

void ExchangeMonitorWindow::showRows() {
    const QStringList lines = trace_.saveLines(portFilter_->currentData().toString(), ascii_->isChecked());
    QStringList shown;
    shown.reserve(lines.size());
    // Tabs become two spaces for the view only; saved lines keep the tabs.
    for (const QString &l : lines) shown << QString(l).replace(u'\t', QStringLiteral("  "));
    view_->setPlainText(shown.join(u'\n'));
    // The whole text is rebuilt on every call; moving to the end keeps the newest row in sight.
    view_->moveCursor(QTextCursor::End);
}

void ExchangeMonitorWindow::clearLines() {
    // Drops the pending lines as well as the ring, so cleared lines do not come back at the next
    // refresh.
    trace_.clear();
    view_->clear();
}

QString ExchangeMonitorWindow::save() {
    const QString dir = Settings::reportDir();
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(ExchangeTrace::saveFileName(QDateTime::currentMSecsSinceEpoch()));
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // write leaves no half-written file.
    QSaveFile file(path);
    // Uses the same port filter and ASCII choice as the view, so the file holds the rows shown.
    const QByteArray bytes =
        ReportTool::textBytes(trace_.saveLines(portFilter_->currentData().toString(), ascii_->isChecked()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        s_.ui.showError(QStringLiteral("Не удалось записать файл ") + path);
        return {};
    }
    s_.ui.showInfo(QStringLiteral("Записан файл ") + path);
    return path;
}

void ExchangeMonitorWindow::done(int result) {
    // The timer is stopped and the hook removed, so nothing is traced while the window is closed;
    // openWindow installs the hook again.
    timer_->stop();
    trace_.uninstall();
    QDialog::done(result);
}

}  // namespace pw::net
