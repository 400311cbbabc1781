// The tool's one worker pool, shared by batch and geojson: jobs go in in
// input order and their answers come out in it, a bounded window of them in
// flight, so that memory follows the window and not the input. A job whose
// answer may have been short of memory that the jobs beside it held is run
// once more alone before its answer is final: under an address-space limit
// the answers never depend on the number of threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "answer_sink.hpp"

namespace falvoret_cli {

// OpenCV's own worker threads abort the process when they cannot be
// started, which happens under an address-space limit (ulimit -v). Makes
// OpenCV run on the calling thread: always, or only under such a limit.
void KeepOpenCvSerial(bool always);

// Under an address-space limit every worker's stack is taken from what the
// jobs can have, whether it runs a job or waits: at most `wanted` threads,
// and no more than an eighth of the limit in stacks (at least one).
unsigned WorkersThatFit(unsigned wanted);

// Lets jobs run side by side, or one alone: a job that waits to run alone
// holds back new ones until those running have finished.
class MemoryGate {
public:
    // Returns a ticket for LeaveShared; `aloneAtStart` tells whether no
    // other job was running.
    uint64_t EnterShared(bool* aloneAtStart);
    // True when no other job ran at any time between Enter and Leave.
    bool LeaveShared(uint64_t ticket, bool aloneAtStart);
    void EnterAlone();
    void LeaveAlone();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned running_ = 0;
    unsigned waitingAlone_ = 0;
    bool exclusive_ = false;
    uint64_t entries_ = 0;
};

struct PoolShape {
    unsigned workers = 0;        // threads besides the caller's; none: the caller runs every job
    std::size_t window = 1;      // jobs in flight at most
    std::size_t wakeBatch = 1;   // jobs queued before a worker is woken, and taken at once
};

// The order, the threads and the gate, whatever the jobs are; OrderedPool
// below holds the jobs and their answers.
class PoolCore {
public:
    PoolCore(const PoolCore&) = delete;
    PoolCore& operator=(const PoolCore&) = delete;

    // Answers every job that is done and has every earlier one done, on
    // the calling thread; true when it answered any. What Deliver throws
    // comes out here, the job left unanswered.
    bool DeliverDue();
    // Lets the workers take up every queued job, flushes the output, and
    // waits up to `most` for the next answer due.
    void Wait(std::chrono::milliseconds most);
    // Without workers: runs the next queued job on the calling thread.
    void RunOne();
    // Every job answered, and the output flushed.
    void Drain();

    std::size_t InFlight();  // taken in, not yet answered
    std::size_t Window() const { return window_; }
    bool HasWorkers() const { return !workers_.empty(); }

protected:
    PoolCore(PoolShape shape, AnswerSink& output);
    ~PoolCore();
    // Starts the workers; the derived pool calls it once it can run jobs,
    // and Stop before it goes.
    void Start(unsigned workers);
    void Stop();
    // Waits for room, then takes the job that StoreAt(slot) puts in place.
    std::size_t Reserve();
    void Queue();

    // Runs the job in `slot` and keeps its answer; true when a refusal may
    // have been for want of memory. Never throws.
    virtual bool RunAt(std::size_t slot) = 0;
    // Hands the answer in `slot` on and clears the slot.
    virtual void DeliverAt(std::size_t slot) = 0;

private:
    enum class State { kFree, kQueued, kRunning, kDone };

    void RunGated(std::size_t slot);
    void Work();

    AnswerSink& output_;
    const std::size_t window_;
    const std::size_t wakeBatch_;
    std::vector<State> states_;
    std::vector<std::thread> workers_;
    MemoryGate gate_;

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    bool stop_ = false;
    bool waiting_ = false;       // the caller waits for an answer
    std::size_t started_ = 0;    // workers running
    std::size_t readCount_ = 0;  // jobs taken in so far
    std::size_t nextRun_ = 0;    // the next one a worker takes
    std::size_t nextWrite_ = 0;  // the next one to answer
};

// Jobs of type Task answered as Done (which has `bool mayBeMemory`): `run`
// on the workers, never throwing; `deliver` on the caller's thread, in
// input order.
template <typename Task, typename Done>
class OrderedPool final : public PoolCore {
public:
    using Run = std::function<Done(const Task&)>;
    using Deliver = std::function<void(Task&, Done&)>;

    OrderedPool(PoolShape shape, AnswerSink& output, Run run, Deliver deliver)
        : PoolCore(shape, output),
          tasks_(Window()),
          answers_(Window()),
          run_(std::move(run)),
          deliver_(std::move(deliver)) {
        Start(shape.workers);
    }
    ~OrderedPool() { Stop(); }

    // Takes a job in, first answering (and waiting) while the window is full.
    void Submit(Task&& task) {
        const std::size_t slot = Reserve();
        tasks_[slot] = std::move(task);
        Queue();
    }

private:
    bool RunAt(std::size_t slot) override {
        // A first answer does not hold memory while its job runs again.
        answers_[slot] = Done{};
        answers_[slot] = run_(tasks_[slot]);
        return answers_[slot].mayBeMemory;
    }
    void DeliverAt(std::size_t slot) override {
        Task task = std::move(tasks_[slot]);
        Done done = std::move(answers_[slot]);
        tasks_[slot] = Task{};
        answers_[slot] = Done{};
        deliver_(task, done);
    }

    std::vector<Task> tasks_;
    std::vector<Done> answers_;
    Run run_;
    Deliver deliver_;
};

}  // namespace falvoret_cli
