#include "pool.hpp"

#include <pthread.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>

#include <opencv2/core/utility.hpp>

namespace falvoret_cli {

namespace {

bool AddressSpaceLimited() {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

void KeepOpenCvSerial(bool always) {
    if (always || AddressSpaceLimited()) cv::setNumThreads(1);
}

// A worker's stack is 8 MB by default: 64 threads under 500 MB would leave
// no room even for a job run alone.
unsigned WorkersThatFit(unsigned wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    std::size_t stack = std::size_t{8} << 20;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }
    const auto fit = static_cast<uint64_t>(limit.rlim_cur) / 8 / std::max<std::size_t>(stack, 1);
    return static_cast<unsigned>(std::max<uint64_t>(1, std::min<uint64_t>(wanted, fit)));
}

uint64_t MemoryGate::EnterShared(bool* aloneAtStart) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !exclusive_ && waitingAlone_ == 0; });
    *aloneAtStart = ++running_ == 1;
    return ++entries_;
}

bool MemoryGate::LeaveShared(uint64_t ticket, bool aloneAtStart) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool alone = aloneAtStart && entries_ == ticket && running_ == 1;
    --running_;
    changed_.notify_all();
    return alone;
}

void MemoryGate::EnterAlone() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waitingAlone_;
    changed_.wait(lock, [&] { return !exclusive_ && running_ == 0; });
    --waitingAlone_;
    exclusive_ = true;
}

void MemoryGate::LeaveAlone() {
    std::lock_guard<std::mutex> lock(mutex_);
    exclusive_ = false;
    changed_.notify_all();
}

PoolCore::PoolCore(PoolShape shape, AnswerSink& output)
    : output_(output),
      window_(std::max<std::size_t>(1, shape.window)),
      wakeBatch_(std::max<std::size_t>(1, shape.wakeBatch)),
      states_(window_, State::kFree) {
    // The pool is the parallelism; OpenCV's threads on top would only
    // compete with it (and may end the process when they cannot start).
    KeepOpenCvSerial(true);
#ifdef M_ARENA_MAX
    // Each malloc arena of a thread reserves 64 MB of address space, which
    // under a limit is taken from the jobs: with one arena for all, the
    // memory a job can have does not shrink with the number of threads.
    if (AddressSpaceLimited()) mallopt(M_ARENA_MAX, 1);
#endif
}

PoolCore::~PoolCore() { Stop(); }

void PoolCore::Start(unsigned workers) {
    // Fewer threads than asked for when the system will not start them;
    // with none, the caller runs the jobs itself.
    workers_.reserve(workers);
    for (unsigned t = 0; t < workers; ++t) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (...) {
            break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++started_;
    }
}

void PoolCore::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) {
        try {
            worker.join();
        } catch (...) {
        }
    }
    workers_.clear();
}

std::size_t PoolCore::InFlight() {
    std::lock_guard<std::mutex> lock(mutex_);
    return readCount_ - nextWrite_;
}

std::size_t PoolCore::Reserve() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (readCount_ - nextWrite_ == window_) {
        lock.unlock();
        if (!DeliverDue()) {
            if (workers_.empty()) {
                RunOne();
            } else {
                Wait(std::chrono::milliseconds(100));
            }
        }
        lock.lock();
    }
    return readCount_ % window_;
}

void PoolCore::Queue() {
    std::unique_lock<std::mutex> lock(mutex_);
    states_[readCount_++ % window_] = State::kQueued;
    // Workers are woken a few jobs at a time where one wake-up costs more
    // than a small job's whole answer.
    const bool wake = readCount_ - nextRun_ >= wakeBatch_;
    lock.unlock();
    if (wake) queued_.notify_one();
    if (workers_.empty()) RunOne();
}

bool PoolCore::DeliverDue() {
    bool delivered = false;
    for (;;) {
        std::size_t slot = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (nextWrite_ == readCount_) break;
            slot = nextWrite_ % window_;
            if (states_[slot] != State::kDone) break;
        }
        // Only this thread touches a finished slot.
        DeliverAt(slot);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            states_[slot] = State::kFree;
            ++nextWrite_;
        }
        delivered = true;
    }
    return delivered;
}

void PoolCore::Wait(std::chrono::milliseconds most) {
    // Every queued job is taken up (those held back for a batch too), and
    // what is written so far goes out, before the wait.
    bool heldBack = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = true;
        heldBack = nextRun_ < readCount_ && readCount_ - nextRun_ < wakeBatch_;
    }
    if (heldBack) queued_.notify_all();
    output_.Flush();
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait_for(lock, most,
                       [&] { return nextWrite_ < readCount_ && states_[nextWrite_ % window_] == State::kDone; });
    waiting_ = false;
}

void PoolCore::Drain() {
    for (;;) {
        DeliverDue();
        if (InFlight() == 0) break;
        if (workers_.empty()) {
            RunOne();
        } else {
            Wait(std::chrono::milliseconds(100));
        }
    }
    output_.Flush();
}

void PoolCore::RunGated(std::size_t slot) {
    bool aloneAtStart = false;
    const uint64_t ticket = gate_.EnterShared(&aloneAtStart);
    const bool mayBeMemory = RunAt(slot);
    const bool alone = gate_.LeaveShared(ticket, aloneAtStart);
    if (mayBeMemory && !alone) {
        gate_.EnterAlone();
        RunAt(slot);
        gate_.LeaveAlone();
    }
}

void PoolCore::RunOne() {
    std::size_t slot = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (nextRun_ == readCount_) return;
        slot = nextRun_++ % window_;
        states_[slot] = State::kRunning;
    }
    RunGated(slot);
    std::lock_guard<std::mutex> lock(mutex_);
    states_[slot] = State::kDone;
}

void PoolCore::Work() {
    std::vector<std::size_t> taken;
    for (;;) {
        taken.clear();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Jobs are taken a batch at a time, or a share of whatever is
            // queued once the caller waits for answers.
            queued_.wait(lock, [&] {
                return stop_ || readCount_ - nextRun_ >= wakeBatch_ || (waiting_ && nextRun_ < readCount_);
            });
            if (stop_) return;
            const std::size_t queued = readCount_ - nextRun_;
            const std::size_t share =
                waiting_ ? std::clamp<std::size_t>(queued / (started_ + 1), 1, wakeBatch_)
                         : std::min(queued, wakeBatch_);
            for (std::size_t k = 0; k < share; ++k) {
                const std::size_t slot = nextRun_++ % window_;
                states_[slot] = State::kRunning;
                taken.push_back(slot);
            }
            // More left: another worker takes them up. (Jobs taken one at
            // a time each woke a worker of their own when queued.)
            if (wakeBatch_ > 1 && (readCount_ - nextRun_ >= wakeBatch_ || (waiting_ && nextRun_ < readCount_))) {
                queued_.notify_one();
            }
        }
        // Only this thread touches a running slot.
        for (const std::size_t slot : taken) RunGated(slot);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const std::size_t slot : taken) states_[slot] = State::kDone;
        }
        finished_.notify_all();
    }
}

}  // namespace falvoret_cli
