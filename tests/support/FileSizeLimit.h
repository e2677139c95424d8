#pragma once

#include <QtGlobal>

// A disk that fills up, as the system enforces it: while this lives, no file that the test
// process writes may grow past the limit (a write beyond it fails with "File too large").
// Where the system has no such limit, isActive() is false.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isActive() const { return m_active; }

private:
    bool m_active = false;
    quint64 m_previous = 0;
};
