#pragma once

#include <QString>

// A file held open the way another Windows program holds a file it shows (the accountant's
// XML viewer): shared for reading and writing, not for deleting, so that nobody can delete
// or replace it meanwhile. Other systems have no such lock: there isSupported() is false.
class HeldOpenFile
{
public:
    explicit HeldOpenFile(const QString& path);
    ~HeldOpenFile();
    HeldOpenFile(const HeldOpenFile&) = delete;
    HeldOpenFile& operator=(const HeldOpenFile&) = delete;

    static bool isSupported();
    bool isHeld() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};
