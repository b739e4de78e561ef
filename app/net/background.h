#pragma once

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace korvane::net {

// The threads that do the socket and file work of refreshes and downloads.
QThreadPool &transferPool();

// Runs one piece of work off the calling thread and hands its result to a callback on
// the thread of this object, so the window never waits for the network. Destroying the
// object asks the work to stop (the flag it is given) and waits for it to end; its result
// is then dropped.
class BackgroundWork : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundWork(QObject *parent = nullptr);
    ~BackgroundWork() override;

    template <typename Result>
    void run(std::function<Result(const std::atomic<bool> &stop)> work,
             std::function<void(Result)> done)
    {
        auto state = std::make_shared<State>();
        m_state = state;
        m_running = true;
        transferPool().start([this, state, work = std::move(work), done = std::move(done)] {
            auto result = std::make_shared<Result>(work(state->stop));
            // Posted before the state says finished: a destructor waiting for that still
            // holds this object, and drops the call when it goes.
            QMetaObject::invokeMethod(
                this,
                [this, done, result] {
                    m_running = false;
                    done(std::move(*result));
                },
                Qt::QueuedConnection);
            state->finish();
        });
    }

    bool isRunning() const { return m_running; }
    // The work's stop flag turns true; it ends soon after (about a second at most).
    void requestStop();

private:
    struct State
    {
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = false;
        void finish();
        void waitForFinish();
    };

    std::shared_ptr<State> m_state;
    bool m_running = false;
};

} // namespace korvane::net
