#pragma once

#include <QApplication>
#include <QTest>

// As QTEST_MAIN, but on Windows (and under Wine) on the windows platform rather than the
// offscreen one the other tests get: fonts, window owners and the focus are then Windows' own.
// Elsewhere the offscreen platform as usual.
#ifdef Q_OS_WIN
#define KAVRIN_DESKTOP_PLATFORM() qputenv("QT_QPA_PLATFORM", "windows")
#else
#define KAVRIN_DESKTOP_PLATFORM() ((void)0)
#endif

#define KAVRIN_DESKTOP_TEST_MAIN(TestObject)                                                                           \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        KAVRIN_DESKTOP_PLATFORM();                                                                                     \
        QApplication app(argc, argv);                                                                                  \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
