// Worker calls carried onto the GUI thread.
#include "QtPlatform/QtUiDispatcher.h"

#include "Platform/Thread.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class Reporter : public platform::TThread {
public:
    explicit Reporter(int reports) : TThread(true), reports_(reports) {}
    std::vector<bool> on_gui_thread;
    bool error_came_back = false;

protected:
    void Execute() override {
        for (int i = 0; i < reports_; ++i)
            Synchronize([this] { on_gui_thread.push_back(QThread::currentThread() == qApp->thread()); });
        try {
            Synchronize([] { throw std::runtime_error("from the GUI thread"); });
        } catch (const std::runtime_error &) {
            error_came_back = true;
        }
    }

private:
    int reports_;
};

TEST(QtUiDispatcher, WaitingForAWorkerStillRunsWhatItHandsOver) {
    // The GUI thread waits without an event loop, as while a window is destroyed;
    // the worker's reports must still run, on the GUI thread, in order.
    Reporter worker(5);
    worker.Start();
    wait_for_worker(worker);
    EXPECT_EQ(worker.on_gui_thread, std::vector<bool>(5, true));
    EXPECT_TRUE(worker.error_came_back);
}

}  // namespace
