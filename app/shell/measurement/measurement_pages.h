// The eight measurement pages of the main window (PageControl). Every
// value label, indicator and setpoint box carries the name the display
// model keys it by; apply() writes a MeasurementDisplay into them.
#pragma once

#include <QHash>
#include <QTabWidget>

#include "shell/measurement/measurement_display.h"

class QGridLayout;
class QLabel;

namespace pw {

class MeasurementPages : public QTabWidget {
    Q_OBJECT
public:
    explicit MeasurementPages(QWidget *parent = nullptr);

    void apply(const MeasurementDisplay &display);
    // The text of a value label or caption by name (tests, the about link).
    QString text(const QString &name) const;
    // The picture an indicator shows.
    Lamp lampOf(const QString &name) const;
    // The control a display key names, or null.
    QWidget *control(const QString &name) const;

signals:
    // The "ПЦ 5309" label of the "Сеть" page was clicked.
    void aboutRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *addPage(const char *objectName, const QString &title);
    QLabel *value(QWidget *parent, const QString &name);
    QLabel *indicator(QWidget *parent, const QString &name);
    void buildPhases();
    void buildEnergy();
    void buildFixed();
    void buildIndicators();
    void buildSetpoints();
    void buildStatus();
    void buildNetwork();
    void buildOther();
    void setLamp(QLabel *label, Lamp lamp);

    QLabel *aboutLabel_ = nullptr;
    QHash<QString, QWidget *> controls_;
};

}  // namespace pw
