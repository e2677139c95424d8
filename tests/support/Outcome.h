#pragma once

#include "ftp/FtpError.h"

#include <QString>

// How an FTP operation ended: fine, or with the FtpError it threw.
struct Outcome
{
    bool ok = true;
    int code = 0;
    QString text;
};

template<typename Operation> Outcome attempt(Operation operation)
{
    try {
        operation();
        return {};
    } catch (const kavrin::ftp::FtpError& e) {
        return { false, e.code(), e.text() };
    }
}
