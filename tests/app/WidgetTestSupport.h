// The application object the widget tests share, and small helpers to answer
// a modal dialog from inside its own event loop.
#pragma once

#include "JapaneseFonts.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "app_widget_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        // The program's own font: sizes and fits are measured as it shows them.
        QApplication::setFont(JapaneseFonts::Ui());
        return a;
    }();
    return *app;
}

// Runs `answer` with the modal dialog of type T as soon as it is shown.
template <typename T> void WhenModal(std::function<void(T*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dlg);
        }
    });
    timer->start();
}

// Lets events run until `done` holds, for at most `ms`; whether it holds.
// (Qt's QTRY_ macros report to a QTest run that these tests do not have: a
// wait that times out under them returns from the test, which then passes.
// Check this one's answer with ASSERT_TRUE instead.)
inline bool WaitUntil(const std::function<bool()>& done, int ms = 2000) {
    for (int waited = 0; !done() && waited < ms; waited += 10) QTest::qWait(10);
    return done();
}
