/*
 * Shows the text of an act in a dialog and lets the user print it or save a copy. A showing starts
 * in present, which stores the request's paths, flag and action before loadAct decodes the file
 * into the editor. Printing takes the text from the editor, while saving copies the bytes of a
 * file on disk, either the act or the archive beside it. Before a copy replaces an existing file,
 * a lookup, if one was set, can refuse it.
 */
#include "shell/forms/TfmUnCorr.h"
#include "shell/forms/PrintText.h"

#include "platform/text/Codepage.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

namespace quorin::shell {

namespace {

// The object name lets a button be found from outside, since the constructor keeps most of them
// only in local variables.
QPushButton* makeButton(const char* text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    return button;
}

// Copies a file whole: the copy is written under a temporary name beside the
// target and renamed over it, so a failure leaves no half file. Returns the
// reason of a failure, empty on success.
QString copyWhole(const QString& source, const QString& target)
{
    // The source is read whole into memory before the target is opened.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    const QByteArray bytes = in.readAll();
    // readAll has no failure result of its own, so without this test a broken read would be copied
    // as if it were the whole file.
    if (in.error() != QFileDevice::NoError)
        return in.errorString();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    if (out.write(bytes) != bytes.size()) {
        // The reason is taken before cancelling, so that cancelling cannot change it.
        const QString reason = out.errorString();
        out.cancelWriting();
        return reason;
    }
    // Only commit renames the temporary file over the target; on the earlier returns the target
    // stays as it was.
    if (!out.commit())
        return out.errorString();
    return {};
}

} // namespace

// With the window hints customised and only the title asked for, the title bar offers no close
// button.
TfmUnCorr::TfmUnCorr(ui::Ui& ui, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ui_(ui)
{
    setObjectName("fmUnCorr");
    setWindowTitle("Обнаружены некорректные записи");

    re = new QPlainTextEdit(this);
    re->setObjectName("re");
    QFont font("Courier New", 8);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    re->setFont(font);
    re->setLineWrapMode(QPlainTextEdit::NoWrap);
    re->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    re->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* printButton = makeButton("Печать", "print_bt", this);
    auto* saveButton = makeButton("Сохранить", "save_bt", this);
    join_act_bt = makeButton("Объединенный акт", "join_act_bt", this);
    join_act_bt->setVisible(false);
    auto* closeButton = makeButton("Закрыть", "close_bt", this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(printButton);
    bar->addWidget(saveButton);
    bar->addWidget(join_act_bt);
    bar->addStretch(1);
    bar->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(re, 1);
    layout->addLayout(bar);

    resize(739, 395);
    // Centres by the size set just above: 739 by 395 gives an offset of 369 and 197, so a screen
    // centre of (959, 539) puts the corner at (590, 342).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));

    // The default set-up. print calls it without testing it, so a replacement must not be empty.
    printerSetup_ = [](QPrinter& printer, QWidget* owner) {
        QPrintDialog dialog(&printer, owner);
        return dialog.exec() == QDialog::Accepted;
    };

    connect(printButton, &QPushButton::clicked, this, &TfmUnCorr::print);
    connect(saveButton, &QPushButton::clicked, this, &TfmUnCorr::save);
    connect(join_act_bt, &QPushButton::clicked, this, &TfmUnCorr::joinActClicked);
    // The stored action is looked up at the press, so it is the one from the latest present; with
    // none, the signal is still emitted but nothing runs.
    connect(this, &TfmUnCorr::joinActClicked, this, [this] {
        if (joinAct_)
            joinAct_();
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here, where QPrinter is a complete type: the header only declares it, and the unique_ptr
// needs the full type to delete it.
TfmUnCorr::~TfmUnCorr() = default;

void TfmUnCorr::present(const ui::ActViewRequest& request)
{
    actFilePath_ = request.path;
    saveFolder_ = request.folder;
    // The flag belongs to this showing only: an archive offered for one
    // protocol must not be offered for the next act.
    saveAsRar_ = request.saveAsRar;
    join_act_bt->setVisible(request.showJoinAct);
    joinAct_ = request.joinAct;
    loadAct();
    if (request.modal)
        exec();
    else
        show();
}

void TfmUnCorr::loadAct()
{
    // Cleared before opening, so a failure does not leave the previous act on view.
    re->clear();
    QFile file(QString::fromStdString(actFilePath_));
    if (!file.open(QIODevice::ReadOnly)) {
        ui_.message("Ошибка открытия файла.", actFilePath_, ui::MessageIcon::Error);
        return;
    }
    const QByteArray bytes = file.readAll();
    QString text = QString::fromStdString(text::fromCp1251(std::string_view(bytes.constData(), bytes.size())));
    text.replace("\r\n", "\n");
    // Drops one final line break, which would show as an empty last line: "A\r\nB\r\n" ends up as
    // "A\nB".
    if (text.endsWith('\n'))
        text.chop(1);
    re->setPlainText(text);
}

std::string TfmUnCorr::archiveName(const std::string& name)
{
    // Replaces only the last extension and adds one where there is none: "act.1.txt" gives
    // "act.1.rar", "act" gives "act.rar".
    return std::filesystem::path(name).replace_extension("rar").string();
}

void TfmUnCorr::print()
{
    // Created at the first print and then kept, so later prints start from the settings chosen
    // before.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!printerSetup_(*printer_, this))
        return;
    printPlainText(*printer_, re->font(), re->toPlainText());
}

std::optional<std::string> TfmUnCorr::registryActRefusal(const std::string& target) const
{
    std::error_code missing;
    // The link itself is examined, so a link whose target is gone still counts as an existing
    // file.
    if (!registryActs_ || !std::filesystem::exists(std::filesystem::symlink_status(target, missing)))
        return std::nullopt;
    std::vector<std::int32_t> registries;
    try {
        registries = registryActs_(target);
    } catch (const std::exception& e) {
        // A failed lookup refuses too, since the file might be a registry's act.
        return "Не удалось узнать, не хранит ли реестр акт в файле " + target + ": " + e.what() +
               ". Файл не заменён.";
    }
    if (registries.empty())
        return std::nullopt;
    std::string numbers;
    for (const std::int32_t repn : registries)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(repn);
    return "В файле " + target + " акт " + (registries.size() == 1 ? "реестра " : "реестров ") + numbers +
           ": он не заменяется. Сохраните копию под другим именем.";
}

void TfmUnCorr::save()
{
    const std::filesystem::path act(actFilePath_);
    std::string name = act.filename().string();
    ui::SaveFileRequest request;
    if (saveAsRar_) {
        request.filter = "Архивы RAR (*.rar)";
        request.defaultSuffix = "rar";
        // The new name serves twice: it is proposed in the dialog and names the file copied below.
        name = archiveName(name);
        saveAsRar_ = false;
    } else {
        request.filter = "Текстовые файлы (*.txt)";
    }
    request.fileName = name;
    request.directory = saveFolder_.empty() ? act.parent_path().string() : saveFolder_;
    const auto target = ui_.chooseSaveFile(request);
    if (!target)
        return;
    if (const auto refusal = registryActRefusal(*target)) {
        ui_.message("Сохранить", *refusal, ui::MessageIcon::Warning);
        return;
    }
    // The source lies in the act's own folder, wherever the dialog opened: for "runs/p.txt" with
    // the archive flag it is "runs/p.rar".
    const std::string source = (act.parent_path() / name).string();
    const QString reason = copyWhole(QString::fromStdString(source), QString::fromStdString(*target));
    if (!reason.isEmpty())
        ui_.message("Сохранить",
                    "Не удалось скопировать файл " + source + " в " + *target + ".\n" + reason.toStdString(),
                    ui::MessageIcon::Error);
}

} // namespace quorin::shell
