#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

namespace quorin::shell {

// The folder list: the path from the root down to the current folder, one
// line per level, followed by the current folder's subfolders. A double click
// on a line opens that folder.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The current folder: an absolute path without a trailing separator
    // (the root stays "/").
    const QString& directory() const { return directory_; }
    // Opens a folder; false, and nothing changes, when it does not exist or
    // cannot be read.
    bool setDirectory(const QString& path);
    // Reads the current folder's subfolders again.
    void refresh() { fill(); }

signals:
    void directoryChanged(const QString& directory);

private:
    void fill();

    QString directory_;
};

// The file list: the files of a folder that match a mask such as
// "*.txt;*.dbf" (without regard to case, as on Windows).
class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);

    void setDirectory(const QString& directory);
    const QString& directory() const { return directory_; }
    void setMask(const QString& mask);
    const QString& mask() const { return mask_; }
    // Full path of the selected file; empty when none is selected.
    QString fileName() const;
    // Selects a file of the list by its bare name; false when it is not listed.
    bool selectFile(const QString& name);
    // Reads the folder again; the file selected stays selected while it is there.
    void refresh();

private:
    QString directory_;
    QString mask_ = "*.*";
};

// The drive list: the mounted file systems; choosing one opens its root in
// the folder list it is bound to, and it follows that list's folder.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // Binds the list to a folder list: both stay in step from now on.
    void bind(TDirectoryListBox* folders);
    // Selects the mount point that holds the folder.
    void follow(const QString& directory);

private:
    TDirectoryListBox* folders_ = nullptr;
};

} // namespace quorin::shell
