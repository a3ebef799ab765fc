/*
 * Switches TU outputs by hand with hold times, in a four-output or an eight-output form fixed at
 * construction. prepare must come before send: it stores the port and address and resets every
 * check and hold time. send reads the widgets, builds the commands with the tu helpers, and runs
 * them on runner_. In the four-output form, a successful send switches the main window to its
 * indicators page while polling runs, then accepts the dialog. The eight-output form sends two
 * group commands and stays open.
 */
#include "config/set_tu_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "config/records/tu_settings.h"
#include "shell/services/messages.h"
#include "shell/services/services.h"

namespace pw {

namespace {

// Starting hold times in seconds, indexed by output; prepare uses the eight-entry table for the
// eight-output form.
constexpr int kFourStart[4] = {2, 3, 4, 5};
constexpr int kEightStart[8] = {2, 3, 2, 3, 4, 5, 4, 5};
constexpr int kMaxHold = 255;

}  // namespace

SetTuWindow::SetTuWindow(Services &services, int outputs, QWidget *parent)
    : QDialog(parent), s_(services), outputs_(outputs == 8 ? 8 : 4), runner_(services.ui) {
    setObjectName(outputs_ == 8 ? QStringLiteral("TfmmSetTU18") : QStringLiteral("TfmSetTU"));
    setWindowTitle(QStringLiteral("Установка сигналов ТУ"));
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Состояние выходов"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Время удержания (сек)"), this), 0, 1);
    // checks_ and holds_ have eight slots; only the first outputs_ are created and used.
    for (int i = 0; i < outputs_; ++i) {
        auto *check = new QCheckBox(QStringLiteral("ТУ%1").arg(i + 1), this);
        check->setObjectName(QStringLiteral("CheckTU%1").arg(i + 1));
        auto *hold = new QSpinBox(this);
        hold->setObjectName(QStringLiteral("wrkTime%1").arg(i + 1));
        hold->setRange(0, kMaxHold);  // a typed value is limited to 255 at once
        grid->addWidget(check, i + 1, 0);
        grid->addWidget(hold, i + 1, 1);
        checks_[i] = check;
        holds_[i] = hold;
    }
    auto *set = new QPushButton(QStringLiteral("Установить"), this);
    set->setObjectName(QStringLiteral("SetDOutButton"));
    set->setAutoDefault(false);
    connect(set, &QPushButton::clicked, this, &SetTuWindow::send);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(set);
}

void SetTuWindow::prepare(PortHandle canal, uint16_t address, int countTU) {
    canal_ = canal;
    address_ = address;
    for (int i = 0; i < outputs_; ++i) {
        checks_[i]->setChecked(true);
        holds_[i]->setValue(outputs_ == 8 ? kEightStart[i] : kFourStart[i]);
    }
    // With countTU 3 or less, output 4 is disabled; with 4 or more, it is enabled.
    if (outputs_ == 4) {
        const bool fourth = countTU > 3;
        checks_[3]->setEnabled(fourth);
        holds_[3]->setEnabled(fourth);
    }
}

void SetTuWindow::openSetTu(PortHandle canal, uint16_t address, int countTU) {
    prepare(canal, address, countTU);
    if (outputs_ == 4 && s_.ui.view()) {
        // Centred horizontally on the main window, 7 further right, 186 below its top.
        adjustSize();
        const QRect main = s_.ui.view()->mainFrame();
        move(main.left() + (main.width() - frameGeometry().width()) / 2 + 7, main.top() + 186);
    } else {
        s_.ui.place(this, Placement::Standard);
    }
    exec();
}

void SetTuWindow::send() {
    if (runner_.running()) return;
    const PortHandle c = canal_;
    const uint16_t a = address_;
    if (outputs_ == 4) {
        std::array<bool, 4> on{};
        std::array<int, 4> holds{};
        for (int i = 0; i < 4; ++i) {
            on[i] = checks_[i]->isChecked();
            holds[i] = holds_[i]->value();
        }
        const tu::TuCommand command = tu::tuCommand(on, holds);
        // A fresh flag per send, captured by the job, so the finished handler sees only this
        // send's outcome.
        sent_ = std::make_shared<bool>(false);
        auto sent = sent_;
        // When start refuses, no finished handler is attached.
        if (!runner_.start(this, [c, a, command, sent](Job &job) {
                *sent = ipcSetTU(c, a, command.data()) == 1;
                if (!*sent) job.error(msg::transferFailed());
            }))
            return;
        connect(
            &runner_, &JobRunner::finished, this,
            [this](bool stopped) {
                // Accepts only after a confirmed transfer; a stop or a failure keeps the dialog
                // open.
                if (stopped || !sent_ || !*sent_) return;
                if (s_.polling->isPolling()) s_.polling->showIndicatorsPage();
                accept();
            },
            Qt::SingleShotConnection);
        return;
    }
    std::array<tu::Tu18Command, 2> commands{};
    // Group 0 takes outputs 1-4 and group 1 outputs 5-8, so checks_[5] becomes entry 1 of group 1.
    for (uint8_t group = 0; group < 2; ++group) {
        std::array<bool, 4> on{};
        std::array<int, 4> holds{};
        for (int i = 0; i < 4; ++i) {
            on[i] = checks_[group * 4 + i]->isChecked();
            holds[i] = holds_[group * 4 + i]->value();
        }
        commands[group] = tu::tu18Command(group, on, holds);
    }
    // Both commands are sent even if the first fails, and each failure raises its own error. With
    // no finished handler, the window stays open.
    runner_.start(this, [c, a, commands](Job &job) {
        for (const tu::Tu18Command &command : commands)
            if (ipcSetTU18(c, a, command.data()) != 1) job.error(msg::transferFailed());
    });
}

}  // namespace pw
