/*
 * Builds the file-choice dialog and decides with which result it closes. The constructor takes the
 * choice texts from the common tables; QtUi::chooseExchangeFiles then overwrites texts and ticks
 * before running the dialog and reads the ticks once it is confirmed. Because the window has a
 * fixed size, long names may not fit, and eventFilter shows them in full as a tooltip.
 * Button1Click guards the way out, so a confirmed dialog has a payment kind.
 */
#include "shell/forms/TF_XML_load.h"

#include "common/Choices.h"
#include "platform/ui/Ui.h"
#include "shell/forms/FormHelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace quorin::shell {

namespace {

// The label belongs to the parent widget, which deletes it; the caller only has to place it in a
// layout.
QLabel* boldLabel(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(12);
    label->setFont(font);
    return label;
}

} // namespace

TF_XML_load::TF_XML_load(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("F_XML_load");
    setWindowTitle("Выбор файла с данными");
    setModal(true);

    Label6 = named(new QLabel(this), "Label6");
    Label5 = named(new QLabel(this), "Label5");
    // The payment kinds and the stationary types in the dialog's order.
    const auto payKindText = [](std::size_t i) {
        return QString::fromUtf8(common::paymentKindInfo(common::fileChoicePayKinds[i])->choiceText);
    };
    const auto stacTypeText = [](std::size_t i) { return QString::fromUtf8(common::stacTypes[i].choiceText); };
    RadioButton1 = named(new QRadioButton(payKindText(0), this), "RadioButton1");
    RadioButton2 = named(new QRadioButton(payKindText(1), this), "RadioButton2");
    RadioButton3 = named(new QRadioButton(payKindText(2), this), "RadioButton3");
    // CheckBox3 to CheckBox6 stand for stacTypes 0 to 3. QtUi::chooseExchangeFiles relies on this
    // order, as it does on that of the radio buttons, so both places must change together.
    CheckBox3 = named(new QCheckBox(stacTypeText(0), this), "CheckBox3");
    CheckBox4 = named(new QCheckBox(stacTypeText(1), this), "CheckBox4");
    CheckBox5 = named(new QCheckBox(stacTypeText(2), this), "CheckBox5");
    CheckBox6 = named(new QCheckBox(stacTypeText(3), this), "CheckBox6");
    Button1 = named(new QPushButton("Продолжить", this), "Button1");
    Button2 = named(new QPushButton("Отмена", this), "Button2");

    auto* parties = new QGridLayout;
    parties->addWidget(boldLabel("Источник:", this), 0, 0, Qt::AlignTop);
    parties->addWidget(Label6, 0, 1, Qt::AlignTop);
    parties->addWidget(boldLabel("Получатели:", this), 1, 0, Qt::AlignTop);
    parties->addWidget(Label5, 1, 1, Qt::AlignTop);
    // The spare width goes to the names, not to their headings.
    parties->setColumnStretch(1, 1);

    auto* payKinds = new QVBoxLayout;
    payKinds->addWidget(new QLabel("Вид оплаты:", this));
    payKinds->addWidget(RadioButton1);
    payKinds->addWidget(RadioButton2);
    payKinds->addWidget(RadioButton3);
    payKinds->addStretch(1);

    auto* types = new QVBoxLayout;
    types->addWidget(new QLabel("Типы стационаров:", this));
    types->addWidget(CheckBox3);
    types->addWidget(CheckBox4);
    types->addWidget(CheckBox5);
    types->addWidget(CheckBox6);
    types->addStretch(1);

    auto* choices = new QHBoxLayout;
    choices->addLayout(payKinds);
    choices->addStretch(1);
    choices->addLayout(types);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(parties);
    layout->addLayout(choices, 1);
    layout->addLayout(buttons);

    // Each call links one pair, and the chain grows from the second widget of the pair before.
    // Focus thus runs from the buttons to the check boxes and then the radio buttons, where
    // creation order would put the radio buttons first.
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, CheckBox3);
    setTabOrder(CheckBox3, CheckBox4);
    setTabOrder(CheckBox4, CheckBox5);
    setTabOrder(CheckBox5, CheckBox6);
    setTabOrder(CheckBox6, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, RadioButton3);

    setFixedSize(418, 245);

    // Without the filter on both labels their tooltip events would never reach eventFilter.
    Label6->installEventFilter(this);
    Label5->installEventFilter(this);

    connect(Button1, &QPushButton::clicked, this, &TF_XML_load::Button1Click);
    // Closes with 2, apart from the 0 that Qt gives for Esc.
    connect(Button2, &QPushButton::clicked, this, [this] { done(cancelled); });
}

// Handles only tooltip events of the two name labels and leaves the rest to QDialog. Lines are
// measured one by one, since recipients stand one per line: in a label 200 pixels wide, lines of
// 120 and 150 fit and bring no tooltip, while a single line of 230 brings up the whole text.
bool TF_XML_load::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || (watched != Label6 && watched != Label5))
        return QDialog::eventFilter(watched, event);
    auto* label = static_cast<QLabel*>(watched);
    const int room = label->contentsRect().width();
    bool cut = false;
    for (const QString& line : label->text().split('\n'))
        cut = cut || label->fontMetrics().horizontalAdvance(line) > room;
    if (cut)
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), label->text(), label);
    else
        QToolTip::hideText();
    // The event is used up here, so the label's own tooltip handling does not run after it.
    return true;
}

void TF_XML_load::Button1Click()
{
    // Without a payment kind nothing could be received: the dialog stays open.
    if (!RadioButton1->isChecked() && !RadioButton2->isChecked() && !RadioButton3->isChecked()) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(ui::fileChoiceNoPayKindText));
        return;
    }
    // Ends exec() with 1, the value QtUi compares with to accept the choices.
    done(confirmed);
}

} // namespace quorin::shell
