// The identity window (TfmmSetSerialNumber): writes a transducer's serial
// number, input range kind, supply kind, analog input kind and curve
// support, checking the serial number read back; and, for the interface
// converter, a plain editor of three numbers.
//
// Main thread only.
#pragma once

#include <QDialog>

#include "factory/coefficients.h"
#include "io5309.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;

namespace pw {

struct Services;

class SerialNumberWindow : public QDialog {
    Q_OBJECT
public:
    explicit SerialNumberWindow(Services &services, QWidget *parent = nullptr);

    // The transducer variant: reads the identity (no answer: its message
    // and false, nothing shown) and presets the fields. Then exec(); the
    // result is Accepted when the identity was written and read back.
    bool prepareFor(PortHandle canal, uint16_t address);
    // The editor variant: presets the three numbers (a serial number of
    // 0xFFFF shows all three as 0).
    void prepareEditor(uint16_t serial, uint32_t version, uint32_t revision);
    // The numbers as edited (truncated).
    uint16_t serial() const;
    uint32_t version() const;
    uint32_t revision() const;

    // "Установить".
    void apply();

private:
    void readBack();

    Services &s_;
    bool editor_ = false;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    QSpinBox *serial_ = nullptr;
    QSpinBox *version_ = nullptr;
    QSpinBox *revision_ = nullptr;
    QRadioButton *radio5_ = nullptr;
    QRadioButton *radio20_ = nullptr;
    QCheckBox *curve_ = nullptr;
    uint16_t written_ = 0;
};

}  // namespace pw
