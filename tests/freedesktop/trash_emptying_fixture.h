#pragma once
// What the tests of EmptyTrash share: a scratch home trash with three items (and a mount table with no
// volumes, so nothing else is ever found), a "user" who acts on every tick of the event loop during the
// call, and an engine held after its first report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/freedesktop/trash_emptying.h"
#include "platform/shell.h"
#include "tests/freedesktop/trash/scratch.h"

namespace freedesktop {

inline constexpr std::uint32_t kQuiet = shell::SHERB_NOPROGRESSUI | shell::SHERB_NOSOUND;

// Calls act on every tick of the event loop's clock while it lives, so it acts from inside the call.
class User {
public:
    explicit User(std::function<void()> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { act_(); });
        timer_.start(10);
    }

private:
    std::function<void()> act_;
    QTimer timer_;
};

template <class T>
T* FindTopLevel(const char* objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(objectName) && widget->isVisible()) return qobject_cast<T*>(widget);
    }
    return nullptr;
}

// An engine that stops after its first report until Release(), so the call lasts as long as the test needs.
class HeldEngine {
public:
    EngineFunction Function() {
        return [this](const trash::Environment& env, const char* rootPath,
                      const std::function<void(trash::Progress)>& progress) {
            progress({1, 3});
            std::unique_lock<std::mutex> lock(mutex_);
            released_.wait(lock, [this] { return released_flag_; });
            lock.unlock();
            return trash::EmptyAllCans(env, rootPath, progress);
        };
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_flag_ = true;
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool released_flag_ = false;
};

class TrashEmptyingTest : public ::testing::Test {
protected:
    TrashEmptyingTest() : can_(scratch_ / "data/Trash") {
        trash_test::MakeDirs(scratch_ / "home");
        trash_test::WriteFile(scratch_ / "mountinfo", "");
        env_.home = scratch_ / "home";
        env_.xdgDataHome = scratch_ / "data";
        env_.uid = geteuid();
        env_.mountInfoPath = scratch_ / "mountinfo";
        env_.workerPath = PURGO_TEST_TRASH_WORKER;
        can_.TrashFile("a");
        can_.TrashFile("b");
        can_.TrashFile("c");
    }

    bool CanIsEmpty() const {
        return trash_test::ListNames(can_.files()).empty() && trash_test::ListNames(can_.info()).empty();
    }

    trash_test::ScratchDir scratch_;
    trash_test::TestCan can_;
    trash::Environment env_;
};

}  // namespace freedesktop
