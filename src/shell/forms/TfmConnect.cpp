/*
 * Lays out the splash window shown during the start: two nested group boxes around a picture and
 * two lines of text. Its size is fixed and the constructor does all the work, so a caller only has
 * to show it.
 */
#include "shell/forms/TfmConnect.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

namespace quorin::shell {

TfmConnect::TfmConnect(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("fmConnect");
    setFixedSize(206, 74);

    auto* outer = new QGroupBox(this);
    outer->setObjectName("GroupBox1");
    auto* inner = new QGroupBox(outer);
    inner->setObjectName("GroupBox2");

    Image1 = new QLabel(inner);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(41, 41);
    Image1->setAlignment(Qt::AlignCenter);
    const QPixmap picture(":/quorin/connect.jpg");
    // If the picture cannot be loaded, the label stays blank but keeps its 41 × 41 place, so the
    // texts do not shift.
    if (!picture.isNull())
        Image1->setPixmap(picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    Label1 = new QLabel("Подключение...", inner);
    Label1->setObjectName("Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = new QLabel("Пожалуйста, подождите", inner);
    Label2->setObjectName("Label2");

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Label1);
    texts->addWidget(Label2);
    auto* innerLayout = new QHBoxLayout(inner);
    innerLayout->setContentsMargins(4, 2, 4, 2);
    innerLayout->addWidget(Image1);
    innerLayout->addLayout(texts, 1);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(3, 3, 3, 3);
    outerLayout->addWidget(inner);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outer);

    // Half the window's size is taken off the screen's centre: on a 1920 × 1080 screen at the
    // origin, (959, 539) less (103, 37) gives (856, 502). Without a screen the window is not
    // moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
}

} // namespace quorin::shell
