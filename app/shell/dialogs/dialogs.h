// The modal message and prompt windows and the backend that shows them.
// Each is created once and reused; object names are the controls' own
// (LabelMessage, vmOK, ButtonYes, InData, RunButton, PortNumSelect, ...), so
// tests and later windows find the controls by name.
#pragma once

#include <QDialog>
#include <functional>

#include "shell/services/ui.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QGroupBox;

namespace pw {

// TVideoMessage: caption "Ошибка"/"Сообщение", white bold text on red or navy.
// Widens a window to its title when the title is the wider (prompts must
// not cut their titles).
void fitTitle(QWidget *window);

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit MessageDialog(QWidget *parent = nullptr);
    void setMessage(MessageKind kind, const QString &text);
    QLabel *label() const { return label_; }

private:
    QLabel *label_;
};

// TYesNo: "Да" -> accepted, "Нет" -> rejected; no close button.
class YesNoDialog : public QDialog {
    Q_OBJECT
public:
    explicit YesNoDialog(QWidget *parent = nullptr);
    void setQuestion(const QString &question, const QString &caption);

private:
    QLabel *label_;
};

// TGetData: caption = title, Label = field label, edit InData,
// "Выполнить"/"Выход". The key check runs after every key release.
class GetDataDialog : public QDialog {
    Q_OBJECT
public:
    explicit GetDataDialog(QWidget *parent = nullptr);
    void setRequest(const PromptRequest &request, std::function<void()> onRejected);
    QString text() const;
    QLineEdit *edit() const { return edit_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *label_;
    QLineEdit *edit_;
    InputKind kind_ = InputKind::Any;
    std::function<void()> onRejected_;
};

// TGetPortNum: "Установка номера порта", list PortNumSelect of "COM%d".
class PortDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortDialog(QWidget *parent = nullptr);
    void setPorts(const QList<uint32_t> &ports);
    uint32_t chosenPort() const;  // the number after "COM" of the selected item, 0 when none

private:
    QListWidget *list_;
};

// TGetSpeed: caption by the caller, list PortSpeedSelect.
class SpeedDialog : public QDialog {
    Q_OBJECT
public:
    explicit SpeedDialog(QWidget *parent = nullptr);
    static const QList<uint32_t> &speeds();
    void setRequest(const QString &caption, uint32_t preset);
    uint32_t chosenSpeed() const;

private:
    QListWidget *list_;
};

// TfmDeviceType: "Тип устройства", BoxType5309 or BoxTypeVXxx with one
// label per field, named after it.
class DeviceTypeDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeviceTypeDialog(QWidget *parent = nullptr);
    void setInfo(const DeviceInfoView &info);

private:
    QGroupBox *box5309_;
    QGroupBox *boxVX_;
};

// The real dialogs behind Ui. A dialog is placed when it shows, once its
// layout has its final size.
class WidgetBackend : public QObject, public UiBackend {
    Q_OBJECT
public:
    WidgetBackend();
    ~WidgetBackend() override;

    void message(MessageKind kind, const QString &text) override;
    bool confirm(const QString &question, const QString &caption) override;
    std::optional<QString> prompt(const PromptRequest &request, const std::function<void()> &onRejected) override;
    uint32_t choosePort(const QList<uint32_t> &ports) override;
    uint32_t chooseSpeed(const QString &caption, uint32_t preset) override;
    void showDeviceInfo(const DeviceInfoView &info) override;
    void systemMessage(const QString &text) override;
    void setView(ShellView *view) override { view_ = view; }
    void captionedMessage(MessageKind kind, const QString &text, const QString &caption) override;

    MessageDialog *messageDialog() const { return message_; }
    YesNoDialog *yesNoDialog() const { return yesNo_; }
    GetDataDialog *getDataDialog() const { return getData_; }
    PortDialog *portDialog() const { return port_; }
    SpeedDialog *speedDialog() const { return speed_; }
    DeviceTypeDialog *deviceTypeDialog() const { return deviceType_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int run(QDialog *dialog, Placement placement);

    ShellView *view_ = nullptr;
    Placement placement_ = Placement::Standard;
    MessageDialog *message_;
    YesNoDialog *yesNo_;
    GetDataDialog *getData_;
    PortDialog *port_;
    SpeedDialog *speed_;
    DeviceTypeDialog *deviceType_;
};

}  // namespace pw
