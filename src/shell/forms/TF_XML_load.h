#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace quorin::shell {

// The file-choice dialog "Выбор файла с данными" of the exchange set-up: the
// source and recipients of the found packages, the payment kind and the
// stationary types. "Продолжить" accepts, "Отмена" rejects.
class TF_XML_load : public QDialog {
    Q_OBJECT
public:
    explicit TF_XML_load(QWidget* parent = nullptr);

    QLabel* Label6; // the source's name
    QLabel* Label5; // the recipients' names, one per line
    QRadioButton* RadioButton1; // "ОМС основная"
    QRadioButton* RadioButton2; // "Реабилитация"
    QRadioButton* RadioButton3; // "ВМП"
    QCheckBox* CheckBox3; // "Круглосуточный"
    QCheckBox* CheckBox4; // "Дневной при поликлинике"
    QCheckBox* CheckBox5; // "Дневной на дому"
    QCheckBox* CheckBox6; // "Дневной при стационаре"
    QPushButton* Button1; // "Продолжить"
    QPushButton* Button2; // "Отмена"
};

} // namespace quorin::shell
