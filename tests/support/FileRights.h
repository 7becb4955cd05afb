#pragma once

#include <QString>
#include <QTemporaryDir>

#include <linux/capability.h>

namespace spindrel::test {

// Makes the calling thread obey file permissions even when it runs as root, as every other user
// does: the capabilities that override them are left out of its effective set while this lives.
// Programs it starts meanwhile get them back.
class ObeyFilePermissions {
public:
    ObeyFilePermissions();
    ~ObeyFilePermissions();
    ObeyFilePermissions(const ObeyFilePermissions&) = delete;
    ObeyFilePermissions& operator=(const ObeyFilePermissions&) = delete;

    bool obeyed() const { return obeyed_; }

private:
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
    bool obeyed_ = false;
};

// A small file system of its own (tmpfs) on a temporary folder, for a disk that can be filled.
// Mounting needs root; where it fails, available() is false and whyNot() says why.
class SmallDisk {
public:
    explicit SmallDisk(long bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool available() const { return mounted_; }
    const QString& whyNot() const { return whyNot_; }
    QString file(const QString& name) const { return path_ + u'/' + name; }
    // Writes a file that takes every free byte.
    void fill() const;

private:
    QTemporaryDir dir_;
    QString path_;
    bool mounted_ = false;
    QString whyNot_;
};

} // namespace spindrel::test
