// The reference comparison window.
#include "network/reference_comparison_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "network/reference_comparison.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw::net {
namespace {

const char *const kRowCaptions[] = {"Ток", "Напряжение", "Мощность активная", "Мощность реактивная"};

}  // namespace

// Lays out the two device headings, the phase heading and a grid. Column 0 of the grid holds the
// four row captions, and columns 1–9 hold the three blocks of three phases each. The worker is set
// to real time here, before any start.
ReferenceComparisonWindow::ReferenceComparisonWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services) {
    setObjectName("TfmDART");
    setWindowTitle(QStringLiteral("Сравнение с эталоном"));
    auto *top = new QVBoxLayout(this);
    auto *names = new QHBoxLayout;
    d1Label_ = new QLabel;
    d1Label_->setObjectName("D1Label");
    d2Label_ = new QLabel;
    d2Label_->setObjectName("D2Label");
    auto *refCaption = new QLabel(QStringLiteral("Эталон"));
    auto *dutCaption = new QLabel(QStringLiteral("Проверяемый"));
    names->addWidget(refCaption);
    names->addWidget(d1Label_, 1);
    names->addWidget(dutCaption);
    names->addWidget(d2Label_, 1);
    top->addLayout(names);
    auto *heading = new QLabel(QStringLiteral(
        " Фаза  A    Фаза B     Фаза C     Фаза  A    Фаза B     Фаза C       Фаза  A     Фаза B     Фаза C   "));
    heading->setObjectName("HeadingLabel");
    top->addWidget(heading);

    auto *grid = new QGridLayout;
    const QString suffixes[] = {QStringLiteral("1"), QStringLiteral("2"), QString()};
    for (int row = 0; row < 4; ++row) grid->addWidget(new QLabel(QString::fromUtf8(kRowCaptions[row])), row, 0);
    for (int block = 0; block < 3; ++block) {
        const QStringList labels = comparisonLabels(suffixes[block]);
        for (int i = 0; i < labels.size(); ++i) {
            auto *l = new QLabel;
            l->setObjectName(labels[i]);
            l->setMinimumWidth(60);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // labels run phase by phase, four rows each
            grid->addWidget(l, i % 4, 1 + block * 3 + i / 4);
            values_.insert(labels[i], l);
        }
    }
    top->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    readButton_ = new QPushButton(QStringLiteral("Читать"));
    readButton_->setObjectName("ReadButton");
    readButton_->setToolTip(QStringLiteral("Чтение данных"));
    readButton_->setAutoDefault(false);
    connect(readButton_, &QPushButton::clicked, this, &ReferenceComparisonWindow::toggleReading);
    auto *exit = new QPushButton(QStringLiteral("Выход"));
    exit->setObjectName("ExitButton");
    exit->setAutoDefault(false);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch(1);
    buttons->addWidget(readButton_);
    buttons->addWidget(exit);
    top->addLayout(buttons);
    worker_.setRealTime(true);
}

// The worker stops before the canals close, so no reader tick uses a handle after it is closed.
ReferenceComparisonWindow::~ReferenceComparisonWindow() {
    worker_.stop();
    closeCanals();
}

void ReferenceComparisonWindow::openComparison() {
    if (prepare()) exec();
}

// The parent is repainted before the search, which may take a while. If no finder is set or it
// fails, nothing has changed and the working canal stays open. After that, polling stops and the
// working canal closes before the two device canals open.
bool ReferenceComparisonWindow::prepare() {
    if (QWidget *main = parentWidget()) main->repaint();
    FoundDevice first, second;
    if (!finder_ || !finder_(first, second)) return false;
    orderPair(first, second);
    devices_[0] = first;
    devices_[1] = second;

    s_.polling->stopPolling(false);
    s_.canal.close();
    for (int i = 0; i < 2; ++i) {
        const FoundDevice &d = devices_[i];
        PortHandle h;
        // A network device is tried through the pipe path of its target at 2400; if that fails,
        // the network service's alternative connection is tried.
        if (d.canalMode == CANAL_NETWORK) {
            const QByteArray path = WorkingCanal::pipePath(d.pipeTarget).toUtf8();
            h = s_.canal.openCanal(255, 2400, CANAL_NETWORK, RTS_NONE, path.constData());
            if (h == IO5309_INVALID_HANDLE) h = s_.canal.network().connectAlternative(d.pipeTarget);
        } else {
            h = s_.canal.openCanal(d.port, d.speed, CANAL_DIRECT, static_cast<uint32_t>(Settings::modeRTS()), nullptr);
        }
        // One failure closes any canal already opened, such as device 0's, and reopens the working
        // canal, so the application is back where it started.
        if (h == IO5309_INVALID_HANDLE) {
            closeCanals();
            s_.canal.reopen();
            return false;
        }
        canals_[i] = h;
    }
    // Blanks the labels so that values from an earlier opening do not show.
    blank();
    d1Label_->setText(deviceHeading(devices_[0]));
    d2Label_->setText(deviceHeading(devices_[1]));
    s_.ui.place(this, Placement::Standard);
    return true;
}

void ReferenceComparisonWindow::toggleReading() {
    if (reading()) {
        stopReading();
        return;
    }
    // The handles and addresses are copied into the lambda so the reader does not read the
    // window's members on each tick.
    const PortHandle c1 = canals_[0], c2 = canals_[1];
    const uint16_t a1 = devices_[0].address, a2 = devices_[1].address;
    // SleepRead is used as the period truncated to its low 16 bits.
    const auto period = static_cast<uint16_t>(Settings::sleepRead());
    const bool started = worker_.start(period, [this, c1, c2, a1, a2] {
        ComparisonReading r1{}, r2{};
        // If either device's read does not return 1, the tick is skipped and the labels keep their
        // previous texts.
        if (ipcGetData(c1, a1, kComparisonMask, r1.data(), kComparisonBytes) != 1) return;
        if (ipcGetData(c2, a2, kComparisonMask, r2.data(), kComparisonBytes) != 1) return;
        const QHash<QString, QString> texts = comparisonTexts(r1, r2);
        // The texts are built on the reader's side and handed to showTexts through worker_.post.
        worker_.post(this, [this, texts] { showTexts(texts); });
    });
    // The button becomes "Останов" only when the worker has actually started.
    if (!started) return;
    readButton_->setText(QStringLiteral("Останов"));
    readButton_->setToolTip(QStringLiteral("Остановить чтение данных"));
}

// The labels are blanked on stop, so a stopped window shows no values.
void ReferenceComparisonWindow::stopReading() {
    worker_.stop();
    readButton_->setText(QStringLiteral("Читать"));
    readButton_->setToolTip(QStringLiteral("Чтение данных"));
    blank();
}

void ReferenceComparisonWindow::blank() {
    for (QLabel *l : values_) l->clear();
}

void ReferenceComparisonWindow::showTexts(const QHash<QString, QString> &texts) {
    // Keys with no matching label are passed over.
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        if (QLabel *l = values_.value(it.key())) l->setText(it.value());
}

void ReferenceComparisonWindow::closeCanals() {
    // Each handle is reset to invalid, so a later call (done, then the destructor) closes nothing
    // twice.
    for (PortHandle &h : canals_) {
        if (h != IO5309_INVALID_HANDLE) comCloseDevice(h);
        h = IO5309_INVALID_HANDLE;
    }
}

// Stops the reader, closes the working canal and both device canals, then reopens the working
// canal, all before the dialog finishes.
void ReferenceComparisonWindow::done(int result) {
    if (reading()) stopReading();
    s_.canal.close();
    closeCanals();
    s_.canal.reopen();
    QDialog::done(result);
}

}  // namespace pw::net
