#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace quorin::shell {

// The file-choice dialog "Выбор файла с данными" of the exchange set-up: the
// source and recipients of the found packages, the payment kind and the
// stationary types, named by the request that shows it. "Продолжить"
// accepts, "Отмена" rejects.
class TF_XML_load : public QDialog {
    Q_OBJECT
public:
    explicit TF_XML_load(QWidget* parent = nullptr);

    QLabel* Label6; // the source's name
    QLabel* Label5; // the recipients' names, one per line
    QRadioButton* RadioButton1; // the payment kinds
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QCheckBox* CheckBox3; // the stationary types
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QCheckBox* CheckBox6;
    QPushButton* Button1; // "Продолжить"
    QPushButton* Button2; // "Отмена"
};

} // namespace quorin::shell
