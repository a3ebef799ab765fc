/*
 * Builds the shell's modal dialogs: a message box, a yes/no question, a text prompt checked as it
 * is typed, a COM port list, a speed list and a device type view. It also builds WidgetBackend,
 * which owns one instance of each, fills it through its setter and runs it with run(), then turns
 * the dialog's result into a return value. While a dialog is shown, the backend's event filter
 * moves it against the view's main frame by the placement passed to run. Files, printing, print
 * preview and the system message use Qt's standard dialogs, parented to the view's dialogParent
 * when there is a view.
 */
#include "shell/dialogs/dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace pw {

namespace {
// The button gets its parent and object name here; because it is not auto-default, only a button
// marked default reacts to Enter.
QPushButton *button(QWidget *parent, const char *name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// The row a prompt ends with: the default button accepts, "Выход" rejects.
void addAcceptRow(QDialog *dialog, QBoxLayout *layout, const char *acceptName, const QString &acceptText,
                  bool acceptIsDefault = true, const char *rejectName = "ExitButton",
                  const QString &rejectText = QStringLiteral("Выход")) {
    auto *row = new QHBoxLayout;
    auto *accept = button(dialog, acceptName, acceptText);
    auto *reject = button(dialog, rejectName, rejectText);
    // YesNoDialog passes false, so neither "Да" nor "Нет" is the default button and Enter answers
    // neither.
    accept->setDefault(acceptIsDefault);
    // Accept and reject end exec with QDialog::Accepted or Rejected, which is what the backend's
    // callers test.
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(reject, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(accept);
    row->addWidget(reject);
    layout->addLayout(row);
}

}  // namespace

// A window is at least as wide as its title: the title bar's text plus
// room for the frame's own buttons.
void fitTitle(QWidget *window) {
    // The width is measured in the font Qt uses for the QMdiSubWindowTitleBar class.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    // A 200 px title needs 296 px, so a window 250 px wide grows to 296 and keeps its height; a
    // window that is wide enough is left alone.
    const int needed = metrics.horizontalAdvance(window->windowTitle()) + 96;
    if (window->width() < needed) window->resize(needed, window->height());
}

namespace {
// No system menu: a title bar without close button.
void noSystemMenu(QDialog *d) { d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint); }
}  // namespace

// ---- TVideoMessage ----

MessageDialog::MessageDialog(QWidget *parent) : QDialog(parent) {
    // The window has no close button, so the OK button is the way out besides Esc.
    setObjectName("TVideoMessage");
    noSystemMenu(this);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName("LabelMessage");
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setMinimumSize(420, 48);
    // The label fills its own background, so the Window colour set in setMessage shows behind the
    // text.
    label_->setAutoFillBackground(true);
    QFont f = label_->font();
    f.setBold(true);
    label_->setFont(f);
    label_->setMargin(8);
    layout->addWidget(label_);
    auto *ok = button(this, "vmOK", QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

// Errors get a red background and the "Ошибка" title; other messages get navyColor() and
// "Сообщение". The text is always white, and the size is recomputed for the new text.
void MessageDialog::setMessage(MessageKind kind, const QString &text) {
    const bool error = kind == MessageKind::Error;
    setWindowTitle(error ? QStringLiteral("Ошибка") : QStringLiteral("Сообщение"));
    const QString hint =
        error ? QStringLiteral("Собщение об ошибке") : QStringLiteral("Собщение о завершении операции");
    setToolTip(hint);
    label_->setToolTip(hint);
    label_->setText(text);
    QPalette p = label_->palette();
    p.setColor(QPalette::Window, error ? QColor(Qt::red) : navyColor());
    p.setColor(QPalette::WindowText, Qt::white);
    label_->setPalette(p);
    adjustSize();
}

// ---- TYesNo ----

YesNoDialog::YesNoDialog(QWidget *parent) : QDialog(parent) {
    setObjectName("TYesNo");
    noSystemMenu(this);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName("LabelWarning");
    label_->setAlignment(Qt::AlignCenter);
    label_->setMinimumWidth(260);
    layout->addWidget(label_);
    // Both answers end the dialog; confirm() treats only "Да" as a yes.
    addAcceptRow(this, layout, "ButtonYes", QStringLiteral("Да"), false, "ButtonNo", QStringLiteral("Нет"));
}

void YesNoDialog::setQuestion(const QString &question, const QString &caption) {
    label_->setText(question);
    setWindowTitle(caption);
    adjustSize();
}

// ---- TGetData ----

GetDataDialog::GetDataDialog(QWidget *parent) : QDialog(parent) {
    setObjectName("TGetData");
    setToolTip(QStringLiteral("Ввод данных"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName("Label");
    layout->addWidget(label_);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("InData");
    // The dialog watches its own edit, so eventFilter sees every key release in it.
    edit_->installEventFilter(this);
    layout->addWidget(edit_);
    addAcceptRow(this, layout, "RunButton", QStringLiteral("Выполнить"));
    // Enter in the field accepts, as the "Выполнить" button does.
    connect(edit_, &QLineEdit::returnPressed, this, &QDialog::accept);
    setMinimumWidth(300);
}

// The title, label, input kind, echo mode, font weight and preset all come from the request. The
// preset is selected whole, so the first key typed replaces it.
void GetDataDialog::setRequest(const PromptRequest &r, std::function<void()> onRejected) {
    setWindowTitle(r.title);
    label_->setText(r.label);
    kind_ = r.kind;
    onRejected_ = std::move(onRejected);
    edit_->setEchoMode(r.password ? QLineEdit::Password : QLineEdit::Normal);
    QFont f = edit_->font();
    f.setBold(r.boldFont);
    edit_->setFont(f);
    edit_->setText(r.preset);
    edit_->selectAll();
    edit_->setFocus();
}

QString GetDataDialog::text() const { return edit_->text(); }

// After each key release the whole text is tested against kind_. Text that inputAccepted refuses
// first runs the stored callback and is then cleared entirely, so one bad character loses
// everything typed. Empty text is never tested. The event then goes on to the base filter.
bool GetDataDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edit_ && event->type() == QEvent::KeyRelease) {
        const QString t = edit_->text();
        if (!t.isEmpty() && !inputAccepted(kind_, t)) {
            if (onRejected_) onRejected_();
            edit_->clear();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- TGetPortNum ----

PortDialog::PortDialog(QWidget *parent) : QDialog(parent) {
    setObjectName("TGetPortNum");
    setWindowTitle(QStringLiteral("Установка номера порта"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Номер COM порта"), this);
    label->setObjectName("LabelFor");
    layout->addWidget(label);
    list_ = new QListWidget(this);
    list_->setObjectName("PortNumSelect");
    layout->addWidget(list_);
    addAcceptRow(this, layout, "RunButton", QStringLiteral("Принять"));
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Each port becomes an item such as "COM3", with its device path as tooltip when comGetPortPath
// returns one. The first row is selected so that accepting at once returns the first port.
void PortDialog::setPorts(const QList<uint32_t> &ports) {
    list_->clear();
    for (uint32_t p : ports) {
        auto *item = new QListWidgetItem(QStringLiteral("COM%1").arg(p), list_);
        const char *path = comGetPortPath(p);
        if (path) item->setToolTip(QString::fromLocal8Bit(path));
    }
    if (list_->count() > 0) list_->setCurrentRow(0);
}

// The number after "COM" is parsed, so "COM12" gives 12. No current item or text that does not
// parse gives 0, the same value choosePort returns on cancel.
uint32_t PortDialog::chosenPort() const {
    const QListWidgetItem *item = list_->currentItem();
    if (!item) return 0;
    const QString t = item->text();
    return t.startsWith("COM") ? t.mid(3).toUInt() : 0;
}

// ---- TGetSpeed ----

SpeedDialog::SpeedDialog(QWidget *parent) : QDialog(parent) {
    setObjectName("TGetSpeed");
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Скорость"), this));
    list_ = new QListWidget(this);
    list_->setObjectName("PortSpeedSelect");
    for (uint32_t s : speeds()) new QListWidgetItem(QString::number(s), list_);
    layout->addWidget(list_);
    addAcceptRow(this, layout, "RunButton", QStringLiteral("Принять"));
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// The eight speeds live in one static list that both the list widget and chosenSpeed index into,
// so row n always maps to list[n].
const QList<uint32_t> &SpeedDialog::speeds() {
    static const QList<uint32_t> list{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return list;
}

// A preset of 9600 selects row 3; a preset not in the list selects row 0, which is 1200.
void SpeedDialog::setRequest(const QString &caption, uint32_t preset) {
    setWindowTitle(caption);
    const int row = static_cast<int>(speeds().indexOf(preset));
    list_->setCurrentRow(row < 0 ? 0 : row);
}

// With no current row, chosenSpeed gives 0.
uint32_t SpeedDialog::chosenSpeed() const {
    const int row = list_->currentRow();
    return row >= 0 && row < speeds().size() ? speeds()[row] : 0;
}

// ---- TfmDeviceType ----

namespace {
// In each pair, the first string becomes the value label's object name and the second its caption;
// setInfo finds the value labels by those names.
QGroupBox *fieldBox(QWidget *parent, const char *name, const QString &title,
                    const QList<QPair<QString, QString>> &fields) {
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1String(name));
    auto *grid = new QGridLayout(box);
    int row = 0;
    for (const auto &f : fields) {
        grid->addWidget(new QLabel(f.second, box), row, 0);
        auto *value = new QLabel(box);
        value->setObjectName(f.first);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, row, 1);
        ++row;
    }
    return box;
}
}  // namespace

DeviceTypeDialog::DeviceTypeDialog(QWidget *parent) : QDialog(parent) {
    setObjectName("TfmDeviceType");
    setWindowTitle(QStringLiteral("Тип устройства"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    box5309_ = fieldBox(this, "BoxType5309", QString(),
                        {{"Model", QStringLiteral("Тип")},
                         {"ModelNumber", QStringLiteral("Модель")},
                         {"ModelRevision", QStringLiteral("Исполнение")},
                         {"SoftVersion", QStringLiteral("Версия ПО")},
                         {"SerialNumber", QStringLiteral("Заводской номер")},
                         {"PowerVoltage", QStringLiteral("Напряжение питания, В")},
                         {"InputVoltage", QStringLiteral("Входное напряжение, В")},
                         {"InputCurrent", QStringLiteral("Входной ток, А")},
                         {"AnalogCurrent", QStringLiteral("Аналоговый вход, мА")},
                         {"StatusCount", QStringLiteral("Уставок")},
                         {"CountPhase", QStringLiteral("Фаз")},
                         {"CountProc", QStringLiteral("Процессоров")},
                         {"CountTC", QStringLiteral("ТС")},
                         {"CountTU", QStringLiteral("ТУ")},
                         {"CountAI", QStringLiteral("Аналоговых входов")},
                         {"ImpKWh", QStringLiteral("Имп/кВт*ч")},
                         {"SubModType", QStringLiteral("Модификация")},
                         {"CurveIsYes", QStringLiteral("Кривая")}});
    boxVX_ = fieldBox(this, "BoxTypeVXxx", QString(),
                      {{"vxModel", QStringLiteral("Тип")},
                       {"vxHardVersion", QStringLiteral("Версия аппаратуры")},
                       {"vxSoftVersion", QStringLiteral("Версия ПО")},
                       {"vxSerialNumber", QStringLiteral("Заводской номер")},
                       {"vxAmountDIn", QStringLiteral("Дискретных входов")},
                       {"vxAmountAIn", QStringLiteral("Аналоговых входов")},
                       {"vxAmountDOut", QStringLiteral("Дискретных выходов")},
                       {"vxAmountAOut", QStringLiteral("Аналоговых выходов")},
                       {"vxAmountDCount", QStringLiteral("Счетчиков")},
                       {"vxPort", QStringLiteral("Порты RS232/RS485")}});
    layout->addWidget(box5309_);
    layout->addWidget(boxVX_);
    auto *ok = button(this, "ButtonOk", QStringLiteral("OK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

void DeviceTypeDialog::setInfo(const DeviceInfoView &info) {
    setWindowTitle(info.caption);
    // Only one of the two boxes is shown at a time, chosen by info.transducer.
    box5309_->setVisible(info.transducer);
    boxVX_->setVisible(!info.transducer);
    QGroupBox *box = info.transducer ? box5309_ : boxVX_;
    // Field names not found in the visible box are skipped, and labels that are not named keep
    // their earlier text.
    for (const auto &f : info.fields)
        if (auto *label = box->findChild<QLabel *>(f.first)) label->setText(f.second);
    adjustSize();
}

// ---- WidgetBackend ----

WidgetBackend::WidgetBackend()
    : message_(new MessageDialog),
      yesNo_(new YesNoDialog),
      getData_(new GetDataDialog),
      port_(new PortDialog),
      speed_(new SpeedDialog),
      deviceType_(new DeviceTypeDialog) {
    // The backend filters each dialog's events, so its eventFilter sees the Show event of every
    // one of them.
    for (QDialog *d :
         {static_cast<QDialog *>(message_), static_cast<QDialog *>(yesNo_), static_cast<QDialog *>(getData_),
          static_cast<QDialog *>(port_), static_cast<QDialog *>(speed_), static_cast<QDialog *>(deviceType_)})
        d->installEventFilter(this);
}

// The dialogs are made without a parent, so the backend deletes them itself.
WidgetBackend::~WidgetBackend() {
    delete message_;
    delete yesNo_;
    delete getData_;
    delete port_;
    delete speed_;
    delete deviceType_;
}

// The size and title width are settled before exec. placement_ is stored first because eventFilter
// reads it when the Show event arrives inside exec.
int WidgetBackend::run(QDialog *dialog, Placement placement) {
    dialog->adjustSize();
    fitTitle(dialog);
    placement_ = placement;
    return dialog->exec();
}

// Without a view, or with a null main frame, the dialog keeps the position Qt gives it.
bool WidgetBackend::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show && view_) {
        auto *dialog = static_cast<QWidget *>(watched);
        const QRect frame = view_->mainFrame();
        // Ui::dialogPosition gets the frame size including the window border, so the placed frame
        // is the whole window.
        if (!frame.isNull()) dialog->move(Ui::dialogPosition(frame, dialog->frameGeometry().size(), placement_));
    }
    return QObject::eventFilter(watched, event);
}

void WidgetBackend::message(MessageKind kind, const QString &text) {
    message_->setMessage(kind, text);
    run(message_, Placement::Standard);
}

bool WidgetBackend::confirm(const QString &question, const QString &caption) {
    yesNo_->setQuestion(question, caption);
    return run(yesNo_, Placement::Centred) == QDialog::Accepted;
}

// Cancel gives nullopt; an accepted prompt may still return an empty string.
std::optional<QString> WidgetBackend::prompt(const PromptRequest &request, const std::function<void()> &onRejected) {
    getData_->setRequest(request, onRejected);
    if (run(getData_, Placement::Centred) != QDialog::Accepted) return std::nullopt;
    return getData_->text();
}

uint32_t WidgetBackend::choosePort(const QList<uint32_t> &ports) {
    port_->setPorts(ports);
    // Cancel and an unparsable item both give 0.
    if (run(port_, Placement::Centred) != QDialog::Accepted) return 0;
    return port_->chosenPort();
}

uint32_t WidgetBackend::chooseSpeed(const QString &caption, uint32_t preset) {
    speed_->setRequest(caption, preset);
    if (run(speed_, Placement::Centred) != QDialog::Accepted) return 0;
    return speed_->chosenSpeed();
}

void WidgetBackend::showDeviceInfo(const DeviceInfoView &info) {
    deviceType_->setInfo(info);
    run(deviceType_, Placement::Standard);
}

void WidgetBackend::captionedMessage(MessageKind kind, const QString &text, const QString &caption) {
    message_->setMessage(kind, text);
    // The title is set after setMessage, which would otherwise overwrite it with "Ошибка" or
    // "Сообщение".
    message_->setWindowTitle(caption);
    run(message_, Placement::Standard);
}

std::optional<QString> WidgetBackend::saveFileName(const QString &caption, const QString &dir,
                                                   const QStringList &filters, QString *selectedFilter) {
    QWidget *parent = view_ ? view_->dialogParent() : nullptr;
    // The filters are joined with ";;", so {"Text (*.txt)", "All (*)"} becomes "Text (*.txt);;All
    // (*)". An empty name means the user cancelled.
    const QString name =
        QFileDialog::getSaveFileName(parent, caption, dir, filters.join(QStringLiteral(";;")), selectedFilter);
    if (name.isEmpty()) return std::nullopt;
    return name;
}

std::optional<QString> WidgetBackend::openFileName(const QString &caption, const QString &dir, const QString &filter) {
    QWidget *parent = view_ ? view_->dialogParent() : nullptr;
    const QString name = QFileDialog::getOpenFileName(parent, caption, dir, filter);
    if (name.isEmpty()) return std::nullopt;
    return name;
}

bool WidgetBackend::print(QTextDocument &document) {
    QPrinter printer(QPrinter::HighResolution);
    // Printing is false when the print dialog is cancelled, and also when the printer ends in the
    // Error or Aborted state.
    QPrintDialog dialog(&printer, view_ ? view_->dialogParent() : nullptr);
    if (dialog.exec() != QDialog::Accepted) return false;
    printer.setDocName(QString());
    document.print(&printer);
    return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

bool WidgetBackend::preview(QTextDocument &document) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString());
    QPrintPreviewDialog dialog(&printer, view_ ? view_->dialogParent() : nullptr);
    // The document is printed again into the preview printer each time the preview asks for pages;
    // the result is whether the preview dialog was accepted.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
            [&document](QPrinter *target) { document.print(target); });
    return dialog.exec() == QDialog::Accepted;
}

void WidgetBackend::systemMessage(const QString &text) {
    // A plain box without icon or title, parented to the view's dialog parent when there is a
    // view.
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, view_ ? view_->dialogParent() : nullptr);
    box.exec();
}

}  // namespace pw
