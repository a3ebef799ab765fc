/*
 * A demo dialog that shows the three phase currents a simulated calibration source is applying,
 * and lets the user set them by hand. Three spin boxes hold the values to send, and a label shows
 * what the source reports. setSource attaches the source and loads its currents into both the
 * label and the fields. A half-second timer then refreshes only the label, so values being typed
 * are not overwritten. With no source attached, the label is blank and "Установить" does nothing.
 */
#include "shell/main/source_demo_window.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "devsim/calibration_source.h"

namespace pw {

namespace {
// The interval of the label refresh timer, in milliseconds.
constexpr int kRefreshMs = 500;
}

SourceDemoWindow::SourceDemoWindow(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SourceDemoWindow"));
    setWindowTitle(QStringLiteral("Источник (демо)"));
    auto *form = new QFormLayout;
    const char *const names[3] = {"PhaseA", "PhaseB", "PhaseC"};
    const char *const captions[3] = {"Ток A, А", "Ток B, А", "Ток C, А"};
    for (int i = 0; i < 3; ++i) {
        fields_[i] = new QDoubleSpinBox(this);
        fields_[i]->setObjectName(QLatin1String(names[i]));
        fields_[i]->setDecimals(3);
        // Each field takes 0 to 100 A with three decimals, matching the label's precision.
        fields_[i]->setRange(0, 100);
        form->addRow(QString::fromUtf8(captions[i]), fields_[i]);
    }
    applied_ = new QLabel(this);
    applied_->setObjectName(QStringLiteral("AppliedLabel"));
    auto *set = new QPushButton(QStringLiteral("Установить"), this);
    set->setObjectName(QStringLiteral("ApplyButton"));
    // Turning off auto-default keeps Enter in a spin box from triggering "Установить".
    set->setAutoDefault(false);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(applied_);
    layout->addWidget(set);
    connect(set, &QPushButton::clicked, this, &SourceDemoWindow::apply);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { refresh(false); });
    timer->start(kRefreshMs);
}

void SourceDemoWindow::setSource(devsim::CalibrationSource *source) {
    source_ = source;
    // Passing true loads the new source's applied currents into the fields, not just the label.
    refresh(true);
}

void SourceDemoWindow::apply() {
    if (!source_) return;
    // Fields 0, 1 and 2 are sent as phases A, B and C, in that order.
    source_->apply({fields_[0]->value(), fields_[1]->value(), fields_[2]->value()});
    refresh(false);
}

// The timer passes false, so its refreshes never replace what the user is typing. Only setSource
// passes true.
void SourceDemoWindow::refresh(bool fields) {
    if (!source_) {
        applied_->clear();
        return;
    }
    const auto a = source_->applied();
    applied_->setText(
        QStringLiteral("Подано: %1 / %2 / %3 А").arg(a[0], 0, 'f', 3).arg(a[1], 0, 'f', 3).arg(a[2], 0, 'f', 3));
    if (fields)
        for (int i = 0; i < 3; ++i) fields_[i]->setValue(a[i]);
}

}  // namespace pw
