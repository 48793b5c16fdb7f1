/*
 * Widgets for choosing a folder and a file: an indented folder list, a masked file list and a list
 * of mounted file systems. Once bound, the folder and drive lists steer each other: a folder that
 * opens is announced by directoryChanged, which moves the drive list, and a drive the user picks
 * is opened in the folder list. The file list is not connected to them here and gets its folder
 * through setDirectory. The lists do not watch the disk; they show what it held when they were
 * last filled.
 */
#include "shell/forms/FileControls.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace quorin::shell {

namespace {

constexpr int pathRole = Qt::UserRole;

QString withoutTrailingSeparator(QString path)
{
    // The size test keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The path is copied out of the item first, because refilling the list deletes the item.
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A folder that has gone meanwhile: the list shows what is there now.
        if (!setDirectory(item->data(pathRole).toString()))
            fill();
    });
    // This first signal goes out before anyone can connect to it, so a listener must also read
    // directory() once.
    setDirectory(QDir::currentPath());
}

bool TDirectoryListBox::setDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Listing a folder needs the read permission, entering it the execute permission.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return false;
    directory_ = withoutTrailingSeparator(QDir::cleanPath(info.absoluteFilePath()));
    // Filled before the signal, so that listeners find the list and directory() already in step.
    fill();
    emit directoryChanged(directory_);
    return true;
}

// For "/home/user" the lines "/", "home" and "user" are indented by 0, 2 and 4 blanks, and the
// subfolders by 6. The text is only for show; the full path travels in pathRole.
void TDirectoryListBox::fill()
{
    clear();
    QStringList levels; // from the root down to the current folder
    for (QDir dir(directory_);;) {
        levels.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    int depth = 0;
    for (const QString& level : levels) {
        // The root has an empty file name, so its path is shown instead.
        const QString name = depth == 0 ? level : QFileInfo(level).fileName();
        auto* item = new QListWidgetItem(QString(depth * 2, ' ') + name, this);
        item->setData(pathRole, level);
        if (level == directory_)
            setCurrentItem(item);
        ++depth;
    }
    const QDir current(directory_);
    const auto subfolders = current.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : subfolders) {
        auto* item = new QListWidgetItem(QString(depth * 2, ' ') + sub.fileName(), this);
        item->setData(pathRole, sub.absoluteFilePath());
    }
}

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TFileListBox::setDirectory(const QString& directory)
{
    directory_ = directory;
    clear(); // a file of the same name in another folder is another file
    refresh();
}

void TFileListBox::setMask(const QString& mask)
{
    mask_ = mask;
    refresh();
}

void TFileListBox::refresh()
{
    // Kept by name, since clear() deletes the items.
    const QString selected = currentItem() ? currentItem()->text() : QString();
    clear();
    // An empty path would make QDir list the program's working folder.
    if (directory_.isEmpty())
        return;
    QStringList filters = mask_.split(';', Qt::SkipEmptyParts);
    for (auto& filter : filters)
        filter = filter.trimmed();
    // "*.*" on Windows means every file, also one without an extension.
    if (filters.contains("*.*"))
        filters = {"*"};
    // Without QDir::CaseSensitive the name filters ignore case.
    const QDir dir(directory_);
    const auto files = dir.entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase);
    addItems(files);
    if (!selected.isEmpty())
        selectFile(selected);
}

QString TFileListBox::fileName() const
{
    const QListWidgetItem* item = currentItem();
    if (!item || directory_.isEmpty())
        return {};
    return QDir(directory_).filePath(item->text());
}

bool TFileListBox::selectFile(const QString& name)
{
    // Case counts here, unlike in the mask.
    const auto found = findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    setCurrentItem(found.front());
    return true;
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // The kernel's own file systems hold no registries.
        if (!volume.isValid() || !volume.isReady() || root.startsWith("/proc") || root.startsWith("/sys") ||
            root.startsWith("/dev") || root.startsWith("/run"))
            continue;
        if (!roots.contains(root))
            roots << root;
    }
    // The list has at least the root, even when no volume passes the filter.
    if (!roots.contains("/"))
        roots << "/";
    roots.sort();
    addItems(roots);
}

// The folder list must not be null and must outlive its use here. There is no endless round
// between the two: activated is sent for the user's choice, not for the setCurrentIndex in follow.
void TDriveComboBox::bind(TDirectoryListBox* folders)
{
    folders_ = folders;
    connect(folders_, &TDirectoryListBox::directoryChanged, this, &TDriveComboBox::follow);
    // The box already shows the new choice, so when that root cannot be opened it is set back to
    // the folder still open.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!folders_->setDirectory(itemText(index)))
            follow(folders_->directory());
    });
    follow(folders_->directory());
}

void TDriveComboBox::follow(const QString& directory)
{
    const QString root = QStorageInfo(directory).rootPath();
    int index = findText(root);
    // A mount point left out at construction, or mounted since, is added at the end when a folder
    // on it is opened. An empty root leaves index at -1, which clears the selection.
    if (index < 0 && !root.isEmpty()) {
        addItem(root);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

} // namespace quorin::shell
