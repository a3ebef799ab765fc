// TConverter ("Преобразователь интерфейса"): finds the RS232-RS485
// interface converter at any speed of its canal, reads and writes its two
// line speeds and, in the factory variant, writes its identity. Every
// exchange is a job of the window's JobRunner ("Прервать" stops Find and
// returns the canal to its previous speed). Modal.
// Main thread only.
#pragma once

#include <array>

#include "modules/converter/converter_logic.h"
#include "modules/engine/module_window.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace pw {

class ConverterWindow : public ModuleDialog {
    Q_OBJECT
public:
    explicit ConverterWindow(Services &services, QWidget *parent = nullptr);

    // Shows the window modally for the canal, user or factory variant.
    void openUser(PortHandle canal);
    void openFactory(PortHandle canal);
    // The opening without showing: state cleared, the variant's controls.
    void prepare(PortHandle canal, bool factory);

    // "Найти", "&Получить", "&Установить", "Конфигурировать".
    void find();
    void get();
    void set();
    void build();

    // The speed the canal returns to (as opened, or as last found or written).
    uint32_t previousSpeed() const { return previousSpeed_; }
    const converter::Identity &preparedIdentity() const { return toWrite_; }
    bool prepared() const { return prepared_; }

private:
    struct Reading {
        bool ok = false;
        std::array<uint8_t, 2> codes{};
        converter::Identity identity;
    };
    static Reading read(PortHandle canal);
    void showReading(const Reading &r);
    void showCanal();
    void updateSetButton();
    void chooseSide(int side);

    bool factory_ = false;
    bool prepared_ = false;
    bool chosen_[2] = {false, false};
    uint32_t previousSpeed_ = 0;
    converter::Identity toWrite_;

    QListWidget *speed232_, *speed485_;
    QLabel *model_, *serial_, *date_, *operations_;
    QPushButton *findButton_, *getButton_, *setButton_, *buildButton_;
    QProgressBar *bar_;
};

}  // namespace pw
