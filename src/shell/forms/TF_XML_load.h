#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace quorin::shell {

// The file-choice dialog "Выбор файла с данными" of the exchange set-up: the
// source and recipients of the found packages, the payment kind and the
// stationary types. "Продолжить" closes it with the result 1 once a payment
// kind is ticked, "Отмена" with 2.
class TF_XML_load : public QDialog {
    Q_OBJECT
public:
    static constexpr int confirmed = 1;
    static constexpr int cancelled = 2;

    explicit TF_XML_load(QWidget* parent = nullptr);
    void Button1Click();

protected:
    // A name that its label cuts short shows in full as the label's tooltip.
    bool eventFilter(QObject* watched, QEvent* event) override;

public:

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
