/*
 * Builds the eight tabbed measurement pages as grids of captions, value labels, lamp indicators
 * and read-only setpoint boxes, naming each control by the key a MeasurementDisplay uses for it.
 * The constructor builds every page, then indexes all named children in controls_, so apply()
 * finds each control with one hash lookup. apply() then writes texts, lamps, checks and the
 * enabled and visible flags, and it changes only the ones that differ. Each lamp kind is drawn
 * once and cached, and the kind a label shows is kept in its "lamp" property, which lampOf() reads
 * back. An event filter on the "ПЦ 5309" label turns a mouse release into aboutRequested().
 */
#include "shell/measurement/measurement_pages.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace pw {
namespace {

// The indicator image list: one round lamp per picture.
QPixmap lampPixmap(Lamp lamp) {
    // Function-local cache: each lamp kind is painted on its first request only, and every later
    // label gets the stored pixmap.
    static QHash<int, QPixmap> cache;
    auto it = cache.find(int(lamp));
    if (it != cache.end()) return *it;
    QColor color;
    switch (lamp) {
        case Lamp::State:
            color = QColor(0, 170, 0);
            break;
        case Lamp::Fault:
            color = QColor(230, 180, 0);
            break;
        case Lamp::Alarm:
            color = QColor(220, 0, 0);
            break;
        case Lamp::Unlit:
            color = QColor(150, 150, 150);
            break;
    }
    // A 14 x 14 transparent square with a 12 x 12 circle at (1, 1) leaves a one-pixel margin, so
    // the antialiased edge and the outline are not clipped. The label that holds it is 16 x 16.
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    // The outline is a darker shade of the fill, so even the grey unlit lamp has a visible rim.
    p.setPen(color.darker());
    p.drawEllipse(1, 1, 12, 12);
    p.end();
    // insert returns an iterator to the stored copy, which is what gets returned.
    return *cache.insert(int(lamp), pm);
}

// A caption with an empty name gets no object name, so it never enters controls_ and apply()
// cannot reach it. A caption created blank with a name is one the display model fills in.
QLabel *caption(QWidget *parent, const QString &text, const QString &name = QString()) {
    auto *l = new QLabel(text, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

// Phase letters, used both as column headings and as the last letter of value names.
const char *const kLetters[3] = {"A", "B", "C"};

}  // namespace

MeasurementPages::MeasurementPages(QWidget *parent) : QTabWidget(parent) {
    setObjectName("PageControl");
    setToolTip(QStringLiteral("Выбор панели отображения данных"));
    setStatusTip(QStringLiteral("Выбор панели отображения данных"));
    buildPhases();
    buildEnergy();
    buildFixed();
    buildIndicators();
    buildSetpoints();
    buildStatus();
    buildNetwork();
    buildOther();
    // Every named control once, so a reading costs a lookup per value and
    // not a walk of the whole page tree.
    for (QWidget *w : findChildren<QWidget *>())
        if (!w->objectName().isEmpty()) controls_.insert(w->objectName(), w);
    // The index must be built before these calls, because apply() reaches controls only through
    // it. The processor captions go in first, then the cleared state blanks the values and sets
    // every lamp to unlit.
    apply(initialCaptions());
    apply(clearedDisplay());
}

// The page's object name puts the page itself into controls_, so a display can enable or hide a
// whole page by that name.
QWidget *MeasurementPages::addPage(const char *objectName, const QString &title) {
    auto *page = new QWidget(this);
    page->setObjectName(objectName);
    addTab(page, title);
    return page;
}

QLabel *MeasurementPages::value(QWidget *parent, const QString &name) {
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setMinimumWidth(56);  // room for the longest row caption in the fixed window
    // Right alignment keeps the decimal points of the numbers in a column lined up.
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFrameShape(QFrame::StyledPanel);
    l->setStyleSheet("QLabel { color: navy; background: white; padding: 1px 3px; }");
    return l;
}

QLabel *MeasurementPages::indicator(QWidget *parent, const QString &name) {
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedSize(16, 16);
    // Starting as unlit also sets the "lamp" property, so lampOf() has a real value to read before
    // the first reading.
    setLamp(l, Lamp::Unlit);
    return l;
}

// A pixmap cannot be compared back to its kind, so the kind is also stored as a property. apply()
// compares it to skip lamps that have not changed.
void MeasurementPages::setLamp(QLabel *label, Lamp lamp) {
    label->setPixmap(lampPixmap(lamp));
    label->setProperty("lamp", int(lamp));
}

void MeasurementPages::buildPhases() {
    QWidget *page = addPage("TabSheetPhase", QStringLiteral("Фазы "));
    auto *g = new QGridLayout(page);
    g->addWidget(caption(page, QStringLiteral("Мгновенные")), 0, 1, 1, 3, Qt::AlignCenter);
    g->addWidget(caption(page, QStringLiteral("Интегрированные")), 0, 4, 1, 3, Qt::AlignCenter);
    // Columns 1 to 3 hold the instantaneous values and columns 4 to 6 the integrated ones. Each
    // block is headed A, B and C by c % 3.
    for (int c = 0; c < 6; ++c) g->addWidget(caption(page, QLatin1String(kLetters[c % 3])), 1, c + 1, Qt::AlignCenter);
    const QString rows[5] = {QStringLiteral("Ток "), QStringLiteral("Напряжение"), QStringLiteral("Мощность активная"),
                             QStringLiteral("Мощность реактивная"), QStringLiteral("Рассчитанный  COS Ф")};
    const QString units[5] = {"A", "V", "W", "WAr", "Dec"};
    const char *const names[4] = {"Tok", "Napr", "Pevera", "Peverr"};
    for (int r = 0; r < 5; ++r) {
        g->addWidget(caption(page, rows[r]), r + 2, 0);
        g->addWidget(caption(page, units[r]), r + 2, 7);
        for (int c = 0; c < 6; ++c) {
            const QString x = QLatin1String(kLetters[c % 3]);
            QString name;
            // Only the first four rows have stems in names. Column c >= 3 adds the "Int" prefix,
            // so r = 0, c = 4 gives "IntTokBLabelV". The cosine row uses its own prefixes instead,
            // so c = 5 gives "CosFICLabelV" and c = 1 gives "CosFMBLabelV".
            if (r < 4)
                name = (c >= 3 ? "Int" : "") + QLatin1String(names[r]) + x + "LabelV";
            else
                name = (c >= 3 ? "CosFI" : "CosFM") + x + "LabelV";
            g->addWidget(value(page, name), r + 2, c + 1);
        }
    }
    // The value rows are 2 to 6. Stretching the empty row 7 keeps them packed at the top of the
    // page.
    g->setRowStretch(7, 1);
}

void MeasurementPages::buildEnergy() {
    QWidget *page = addPage("TabSheetEnergy", QStringLiteral("Энергия"));
    auto *g = new QGridLayout(page);
    struct Row {
        const char *name;
        QString caption, unit;
    };
    const Row rows[] = {
        {"EAPLabelV", QStringLiteral("Энергия активная потребленная"), "Wh"},
        {"EAVLabelV", QStringLiteral("Энергия активная возвращенная"), "Wh"},
        {"ERPLabelV", QStringLiteral("Энергия реактивная индуктивная"), "WArh"},
        {"EROLabelV", QStringLiteral("Энергия реактивная емкостная"), "WArh"},
        {"FreqLabelV", QStringLiteral("Частота"), "Hz"},
        {"LabelActiveStatus", QStringLiteral("Активные уставки "), "Hex"},
    };
    int r = 0;
    for (const Row &row : rows) {
        g->addWidget(caption(page, row.caption), r, 0);
        g->addWidget(value(page, row.name), r, 1);
        g->addWidget(caption(page, row.unit), r, 2);
        ++r;
    }
    // Both analog input rows have blank named captions for their label and unit. The display model
    // fills them in, because their wording depends on the model and version.
    g->addWidget(caption(page, QString(), "L_AN1"), r, 0);
    g->addWidget(value(page, "AnalogCurrent"), r, 1);
    g->addWidget(caption(page, QString(), "LA_N1X"), r, 2);
    ++r;
    g->addWidget(caption(page, QString(), "L_AN2"), r, 0);
    g->addWidget(value(page, "AnalogCurrent2"), r, 1);
    g->addWidget(caption(page, QString(), "LA_N2X"), r, 2);
    g->setRowStretch(r + 1, 1);
}

void MeasurementPages::buildFixed() {
    QWidget *page = addPage("TabSheetFixData", QStringLiteral("Фиксация"));
    auto *g = new QGridLayout(page);
    for (int c = 0; c < 3; ++c) g->addWidget(caption(page, QLatin1String(kLetters[c])), 0, c + 1, Qt::AlignCenter);
    const QString rows[4] = {QStringLiteral("Ток "), QStringLiteral("Напряжение"), QStringLiteral("Мощность активная"),
                             QStringLiteral("Мощность реактивная")};
    const char *const names[4] = {"FixCurrent", "FixVoltage", "FixPowerActive", "FixPowerReactive"};
    for (int r = 0; r < 4; ++r) {
        g->addWidget(caption(page, rows[r]), r + 1, 0);
        // Value names are the stem plus the phase letter, for example "FixCurrentA".
        for (int c = 0; c < 3; ++c) g->addWidget(value(page, QLatin1String(names[r]) + kLetters[c]), r + 1, c + 1);
    }
    const QString energies[4] = {
        QStringLiteral("Энергия активная потребленная"), QStringLiteral("Энергия активная возвращенная"),
        QStringLiteral("Энергия реактивная индуктивная"), QStringLiteral("Энергия реактивная емкостная")};
    const char *const counters[4] = {"FixEnActiveUse", "FixEnActiveReturn", "FixEnReactivePlus", "FixEnReactiveMinus"};
    for (int i = 0; i < 4; ++i) {
        g->addWidget(caption(page, energies[i]), 5 + i, 0);
        // The energy counters span columns 1 and 2, since they have no per-phase split.
        g->addWidget(value(page, counters[i]), 5 + i, 1, 1, 2);
    }
    // The two time-stamp lines are named blank captions across all four columns, and their text
    // comes from the display.
    g->addWidget(caption(page, QString(), "FixTimeStamp"), 9, 0, 1, 4);
    g->addWidget(caption(page, QString(), "LabelTimerStamp"), 10, 0, 1, 4);
    g->setRowStretch(11, 1);
}

void MeasurementPages::buildIndicators() {
    QWidget *page = addPage("TabSheetTU", QStringLiteral("Индикаторы"));
    auto *outer = new QVBoxLayout(page);

    // Three or four telecontrol outputs and six telesignal inputs.
    auto *small = new QWidget(page);
    small->setObjectName("SmallPanel");
    auto *g = new QGridLayout(small);
    g->addWidget(caption(small, QStringLiteral("ТУ")), 0, 0);
    g->addWidget(caption(small, QStringLiteral("Защелка ТУ")), 1, 0);
    // The small panel uses 0-based names ("TU0Image" to "TU3Image"), while the big panel below
    // uses 1-based ones ("TU1" to "TU8"). The two sets never share a key.
    for (int i = 0; i < 4; ++i) {
        g->addWidget(indicator(small, QStringLiteral("TU%1Image").arg(i)), 0, i + 1);
        g->addWidget(indicator(small, QStringLiteral("TUA%1Image").arg(i)), 1, i + 1);
    }
    g->addWidget(caption(small, QStringLiteral("ТС")), 2, 0);
    for (int i = 0; i < 6; ++i) g->addWidget(indicator(small, QStringLiteral("TS%1Image").arg(i)), 2, i + 1);
    g->addWidget(caption(small, QStringLiteral("Уставки")), 3, 0);
    g->addWidget(indicator(small, "InN1"), 3, 1);
    g->addWidget(caption(small, QStringLiteral("Частота")), 4, 0);
    g->addWidget(indicator(small, "InN2"), 4, 1);
    outer->addWidget(small);

    // Eight of each (BackPanel18).
    auto *big = new QWidget(page);
    big->setObjectName("BackPanel18");
    auto *b = new QGridLayout(big);
    b->addWidget(caption(big, QStringLiteral("ТУ")), 0, 0);
    b->addWidget(caption(big, QStringLiteral("Защелка ТУ")), 1, 0);
    b->addWidget(caption(big, QStringLiteral("ТС")), 2, 0);
    for (int i = 0; i < 8; ++i) {
        b->addWidget(indicator(big, QStringLiteral("TU%1").arg(i + 1)), 0, i + 1);
        b->addWidget(indicator(big, QStringLiteral("TULATCH%1").arg(i + 1)), 1, i + 1);
        b->addWidget(indicator(big, QStringLiteral("TC%1").arg(i + 1)), 2, i + 1);
    }
    b->addWidget(caption(big, QStringLiteral("Уставки")), 3, 0);
    b->addWidget(indicator(big, "ActiveSetting"), 3, 1);
    b->addWidget(caption(big, QStringLiteral("Частота")), 4, 0);
    b->addWidget(indicator(big, "FreqOut"), 4, 1);
    b->addWidget(caption(big, QStringLiteral("Счетчик импульсов 1")), 5, 0);
    b->addWidget(value(big, "TUCount1"), 5, 1, 1, 4);
    b->addWidget(caption(big, QStringLiteral("Счетчик импульсов 2")), 6, 0);
    b->addWidget(value(big, "TUCount2"), 6, 1, 1, 4);
    // Hidden at first. A display that sets "BackPanel18" visible also hides "SmallPanel" in
    // apply(), so exactly one panel shows after such an apply.
    big->setVisible(false);
    outer->addWidget(big);

    // These counters belong to the page, not to either panel, so they stay on screen whichever
    // panel is shown.
    auto *counters = new QGridLayout;
    counters->addWidget(caption(page, QStringLiteral("Счетчик импульсов 1")), 0, 0);
    counters->addWidget(value(page, "TC0CNTLabelV"), 0, 1);
    counters->addWidget(caption(page, QStringLiteral("Счетчик импульсов 2")), 1, 0);
    counters->addWidget(value(page, "TC1CNTLabelV"), 1, 1);
    outer->addLayout(counters);
    outer->addStretch(1);
}

void MeasurementPages::buildSetpoints() {
    QWidget *page = addPage("TabSheetActSt", QStringLiteral("Уставки"));
    auto *g = new QGridLayout(page);
    const char *const boxes[16] = {"StCurrent",       "StMaxVoltage",  "StMinVoltage",   "StPowerActive",
                                   "StPowerReactive", "StMaxInAnalog", "StMinInAnalog",  "NonUse",
                                   "StStateTC1",      "StStateTC2",    "StStateTC3",     "StStateTC4",
                                   "StStateTC5",      "StStateTC6",    "StMinInAnalog2", "StMaxInAnalog2"};
    // Two columns of eight, with the box in column (i / 8) * 2 and its caption beside it. For
    // example, i = 10 ("StStateTC3") lands in row 2, column 2, with caption "tsLabel11" in column
    // 3.
    for (int i = 0; i < 16; ++i) {
        auto *box = new QCheckBox(page);
        box->setObjectName(boxes[i]);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);  // shows the device's flags only
        // Without focus the space bar cannot toggle a box either, so only apply() changes its
        // state.
        box->setFocusPolicy(Qt::NoFocus);
        g->addWidget(box, i % 8, (i / 8) * 2);
        g->addWidget(caption(page, QString(), QStringLiteral("tsLabel%1").arg(i + 1)), i % 8, (i / 8) * 2 + 1);
    }
    g->setRowStretch(8, 1);
}

void MeasurementPages::buildStatus() {
    QWidget *page = addPage("TabSheetStatus", QStringLiteral("Датчик"));
    auto *g = new QGridLayout(page);
    // Two columns of eight error lamps, each with a blank named caption that the display fills in.
    for (int i = 0; i < 8; ++i) {
        g->addWidget(indicator(page, QStringLiteral("ErrN%1").arg(i + 1)), i, 0);
        g->addWidget(caption(page, QString(), QStringLiteral("ErrLabel%1").arg(i + 1)), i, 1);
        g->addWidget(indicator(page, QStringLiteral("Err2N%1").arg(i + 1)), i, 2);
        g->addWidget(caption(page, QString(), QStringLiteral("Err2Label%1").arg(i + 1)), i, 3);
    }
    auto *ident = new QHBoxLayout;
    ident->addWidget(caption(page, QStringLiteral("Модель")));
    ident->addWidget(value(page, "LabelModel"));
    ident->addWidget(caption(page, QStringLiteral("Версия")));
    ident->addWidget(value(page, "LabelVer"));
    ident->addWidget(caption(page, QStringLiteral("Номер")));
    ident->addWidget(value(page, "LabelSN"));
    g->addLayout(ident, 8, 0, 1, 4);
    g->setRowStretch(9, 1);
}

void MeasurementPages::buildNetwork() {
    QWidget *page = addPage("TabSheetNetC", QStringLiteral("Сеть"));
    auto *g = new QGridLayout(page);
    struct Row {
        const char *name;
        QString caption;
    };
    const Row rows[] = {
        {"PowerFactor", QStringLiteral("Коэффициент мощности")},
        {"ActivePower", QStringLiteral("Мощность активная")},
        {"ReactivePower", QStringLiteral("Мощность реактивная")},
        {"GrossPower", QStringLiteral("Мощность полная")},
        {"NetHZ", QStringLiteral("Частота")},
        {"PhaseAmount", QStringLiteral("Количество фаз")},
    };
    int r = 0;
    for (const Row &row : rows) {
        g->addWidget(caption(page, row.caption), r, 0);
        g->addWidget(value(page, row.name), r, 1);
        ++r;
    }
    aboutLabel_ = caption(page, QStringLiteral("ПЦ 5309"), "LabelAbout");
    aboutLabel_->setCursor(Qt::PointingHandCursor);
    aboutLabel_->setStyleSheet("QLabel { color: navy; font-weight: bold; }");
    // The pages object filters the label's events, and eventFilter() handles its click.
    aboutLabel_->installEventFilter(this);
    g->addWidget(aboutLabel_, r, 0);
    g->setRowStretch(r + 1, 1);
}

void MeasurementPages::buildOther() {
    QWidget *page = addPage("TS048", QStringLiteral("Другое"));
    auto *g = new QGridLayout(page);
    struct Row {
        const char *name;
        QString caption;
    };
    const Row rows[] = {
        {"summPowerActive", QStringLiteral("Мощность активная")},
        {"summPowerReactive", QStringLiteral("Мощность реактивная")},
        {"fix2Frequency", QStringLiteral("Частота")},
        {"fix2TU", QStringLiteral("ТУ")},
        {"fix2TC", QStringLiteral("ТС")},
    };
    int r = 0;
    for (const Row &row : rows) {
        g->addWidget(caption(page, row.caption), r, 0);
        g->addWidget(value(page, row.name), r, 1);
        ++r;
    }
    g->setRowStretch(r, 1);
}

bool MeasurementPages::eventFilter(QObject *watched, QEvent *event) {
    // The release is consumed (true), so the label does nothing more with it. All other events
    // pass on to the base class.
    if (watched == aboutLabel_ && event->type() == QEvent::MouseButtonRelease) {
        emit aboutRequested();
        return true;
    }
    return QTabWidget::eventFilter(watched, event);
}

// Unknown names yield null, because QHash::value returns a default-constructed pointer.
QWidget *MeasurementPages::control(const QString &name) const { return controls_.value(name); }

void MeasurementPages::apply(const MeasurementDisplay &d) {
    // Only what changed is touched: an unchanged label is not laid out or
    // repainted again at every reading.
    auto setVisible = [](QWidget *w, bool on) {
        // isHidden() reads the widget's own hide flag, not whether it is on screen. A control on a
        // tab that is not current still compares correctly. For example, a hidden widget with on =
        // true gives true == true, so it is shown.
        if (w->isHidden() == on) w->setVisible(on);
    };
    for (auto it = d.texts.cbegin(); it != d.texts.cend(); ++it)
        if (auto *l = qobject_cast<QLabel *>(control(it.key())); l && l->text() != it.value()) l->setText(it.value());
    for (auto it = d.lamps.cbegin(); it != d.lamps.cend(); ++it)
        if (auto *l = qobject_cast<QLabel *>(control(it.key())); l && lampOf(it.key()) != it.value())
            setLamp(l, it.value());
    for (auto it = d.checks.cbegin(); it != d.checks.cend(); ++it)
        if (auto *b = qobject_cast<QCheckBox *>(control(it.key())); b && b->isChecked() != it.value())
            b->setChecked(it.value());
    for (auto it = d.enabled.cbegin(); it != d.enabled.cend(); ++it)
        if (QWidget *w = control(it.key()); w && w->testAttribute(Qt::WA_ForceDisabled) == it.value())
            w->setEnabled(it.value());
    for (auto it = d.visible.cbegin(); it != d.visible.cend(); ++it) {
        if (QWidget *w = control(it.key())) {
            setVisible(w, it.value());
            // The two indicator panels are kept opposite: showing BackPanel18 hides SmallPanel and
            // hiding it shows SmallPanel. This happens only when BackPanel18 is among the keys.
            if (it.key() == "BackPanel18")
                if (QWidget *small = control("SmallPanel")) setVisible(small, !it.value());
        }
    }
}

QString MeasurementPages::text(const QString &name) const {
    const auto *l = qobject_cast<QLabel *>(control(name));
    // Empty for an unknown name or a control that is not a label, such as a setpoint box.
    return l ? l->text() : QString();
}

Lamp MeasurementPages::lampOf(const QString &name) const {
    const auto *l = qobject_cast<QLabel *>(control(name));
    return l ? static_cast<Lamp>(l->property("lamp").toInt()) : Lamp::Unlit;
}

}  // namespace pw
