#include "batch.hpp"

#include <pthread.h>
#include <sys/ioctl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <opencv2/core/utility.hpp>

#include "answer_text.hpp"
#include "job_line.hpp"
#include "output_file.hpp"

namespace falvoret_cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kListedLines = 10;

// A bar redrawn in place: "[#####-----]  1234 answered  24%", the share
// being that of the input read when its size is known.
class ProgressBar {
public:
    explicit ProgressBar(uint64_t totalBytes) : totalBytes_(totalBytes) {}

    void Draw(std::size_t answered, uint64_t bytesRead, bool finished = false) const {
        winsize size{};
        int columns = 80;
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
        const double share =
            totalBytes_ == 0 ? 0.0 : std::min(1.0, static_cast<double>(bytesRead) / static_cast<double>(totalBytes_));
        char counts[64];
        if (finished) {
            std::snprintf(counts, sizeof counts, "  %zu/%zu  100%%", answered, answered);
        } else if (totalBytes_ > 0) {
            std::snprintf(counts, sizeof counts, "  %zu answered  %3d%%", answered, static_cast<int>(100 * share));
        } else {
            std::snprintf(counts, sizeof counts, "  %zu answered", answered);
        }
        const int barWidth = std::max(10, columns - 3 - static_cast<int>(std::string(counts).size()) - 1);
        const int filled = finished ? barWidth : static_cast<int>(barWidth * share);
        std::string line = "\r[";
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(barWidth - filled), '-');
        line += ']';
        line += counts;
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }

    void Finish(std::size_t answered) const {
        Draw(answered, totalBytes_, true);
        std::fputc('\n', stderr);
    }

private:
    uint64_t totalBytes_;
};

enum class Outcome { Answered, Refused, Malformed, Fatal };

// A long answer kept as the job's result, formatted only as it is written:
// its points cost 8 bytes each instead of their text.
struct Deferred {
    Job job;  // without its points
    JobResult result;
    std::string idText;
};

struct Processed {
    Outcome outcome = Outcome::Answered;
    std::string answer;  // with its '\n'; empty when deferred
    std::unique_ptr<Deferred> deferred;
    std::string report;  // Malformed: the one-line report; Fatal: the message
    bool mayBeMemory = false;
};

const char kNoMemoryForAnswer[] = "failed: out of memory for the job's answer";

// Answers with more points than this are formatted as they are written.
constexpr std::size_t kDeferredPoints = std::size_t{1} << 16;

bool IsLong(const JobResult& result) {
    return result.outline.size() > kDeferredPoints || result.moved.size() > kDeferredPoints;
}

// One line, read, run and answered. Never throws.
Processed Process(const std::string& text, const std::string& name, int line, uint64_t offset,
                  uint64_t maxPoints) {
    Processed done;
    try {
        JobLine read = ReadJobLine(text, name, line, offset);
        if (!read.ok) {
            done.outcome = Outcome::Malformed;
            done.report = read.Report(name, line);
            done.answer = MalformedAnswerText(read.idText, line, read.hasField ? &read.field : nullptr, read.reason);
            done.answer += '\n';
            return done;
        }
        read.job.maxPoints = maxPoints;
        JobResult result = RunJob(read.job);
        // Whatever the library turns down may have been short of memory that
        // other jobs held, except the plain geometric refusals and --max-points.
        const bool refused = !result.refusal.empty() && result.refusal.find("--max-points") == std::string::npos;
        done.mayBeMemory = refused && (read.job.kind == JobKind::Rebuild || read.job.kind == JobKind::Area ||
                                       result.refusal.compare(0, 7, "failed:") == 0);
        try {
            if (IsLong(result)) {
                std::vector<Point>().swap(read.job.points);
                done.deferred.reset(new Deferred{std::move(read.job), std::move(result), std::move(read.idText)});
                done.outcome = Outcome::Answered;
                return done;
            }
            done.answer = AnswerText(read.job, result, read.idText);
            done.answer += '\n';
        } catch (const std::bad_alloc&) {
            std::string().swap(done.answer);
            result = JobResult{};
            result.refusal = kNoMemoryForAnswer;
            done.mayBeMemory = true;
            done.answer = AnswerText(read.job, result, read.idText);
            done.answer += '\n';
        }
        done.outcome = result.refusal.empty() ? Outcome::Answered : Outcome::Refused;
    } catch (...) {
        // Out of memory for the line itself (or its small error answer).
        done = Processed{};
        done.outcome = Outcome::Fatal;
        done.mayBeMemory = true;
        try {
            done.report = "out of memory reading " + name;
        } catch (...) {
        }
    }
    return done;
}

// Lets jobs run side by side, or one alone: a job that waits to run alone
// holds back new ones until those running have finished.
class MemoryGate {
public:
    // Returns a ticket for LeaveShared; `aloneAtStart` tells whether no
    // other job was running.
    uint64_t EnterShared(bool* aloneAtStart) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !exclusive_ && waitingAlone_ == 0; });
        *aloneAtStart = ++running_ == 1;
        return ++entries_;
    }
    // True when no other job ran at any time between Enter and Leave.
    bool LeaveShared(uint64_t ticket, bool aloneAtStart) {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool alone = aloneAtStart && entries_ == ticket && running_ == 1;
        --running_;
        changed_.notify_all();
        return alone;
    }
    void EnterAlone() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waitingAlone_;
        changed_.wait(lock, [&] { return !exclusive_ && running_ == 0; });
        --waitingAlone_;
        exclusive_ = true;
    }
    void LeaveAlone() {
        std::lock_guard<std::mutex> lock(mutex_);
        exclusive_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned running_ = 0;
    unsigned waitingAlone_ = 0;
    bool exclusive_ = false;
    uint64_t entries_ = 0;
};

// Under an address-space limit every worker's stack (8 MB by default) is
// taken from what the jobs can have, whether it runs a job or waits: 64
// threads under 500 MB leave no room even for a job run alone. At most an
// eighth of the limit goes to stacks, so that answers do not depend on
// --threads beyond what the pool costs.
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

struct Slot {
    enum State { kFree, kQueued, kRunning, kDone } state = kFree;
    int line = 0;
    uint64_t offset = 0;
    std::string text;
    Processed done;
};

class Batch {
public:
    Batch(ByteSource& input, AnswerSink& output, const BatchSettings& settings)
        : input_(input),
          output_(output),
          settings_(settings),
          // A few lines per thread: enough that a slow job at the head does
          // not idle the pool at once, few enough that held answers stay small.
          slots_(4 * static_cast<std::size_t>(std::max(1u, settings.threads)) + 4) {}

    ~Batch() {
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
    }

    BatchTotals Run() {
        // Fewer threads than asked for when the system will not start them;
        // with none, this thread runs the jobs itself.
        const unsigned wanted = WorkersThatFit(std::max(1u, settings_.threads));
        workers_.reserve(wanted);
        for (unsigned t = 0; t < wanted; ++t) {
            try {
                workers_.emplace_back([this] { Work(); });
            } catch (...) {
                break;
            }
        }
        std::unique_ptr<ProgressBar> bar;
        if (settings_.progress) bar = std::make_unique<ProgressBar>(input_.Size());
        auto lastDraw = Clock::now();

        for (;;) {
            const bool wrote = WriteFinished();
            if (wrote) output_.Flush();
            if (bar && Clock::now() - lastDraw > std::chrono::milliseconds(100)) {
                bar->Draw(totals_.lines - InFlight(), input_.Offset());
                lastDraw = Clock::now();
            }
            const std::size_t inFlight = InFlight();
            if (inputDone_ && inFlight == 0) break;
            if (!inputDone_ && inFlight < slots_.size()) {
                // Read on while answers are due only if the input has bytes
                // at hand, so that a slow pipe never holds back the output.
                if (inFlight == 0 || input_.Ready(10)) {
                    ReadOne();
                    continue;
                }
            }
            if (workers_.empty()) {
                RunInline();
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            const auto wait = inputDone_ || inFlight == slots_.size() ? std::chrono::milliseconds(100)
                                                                      : std::chrono::milliseconds(1);
            finished_.wait_for(lock, wait, [&] { return stop_ || SlotAt(nextWrite_).state == Slot::kDone; });
        }
        if (bar) bar->Finish(totals_.lines);
        return totals_;
    }

private:
    Slot& SlotAt(std::size_t sequence) { return slots_[sequence % slots_.size()]; }

    std::size_t InFlight() {
        std::lock_guard<std::mutex> lock(mutex_);
        return readCount_ - nextWrite_;
    }

    void ReadOne() {
        std::string text;
        for (;;) {
            const int line = input_.Line();
            const uint64_t offset = input_.Offset();
            if (!input_.ReadLine(&text)) {
                inputDone_ = true;
                return;
            }
            if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
            ++totals_.lines;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                Slot& slot = SlotAt(readCount_++);
                slot.state = Slot::kQueued;
                slot.line = line;
                slot.offset = offset;
                slot.text = std::move(text);
            }
            queued_.notify_one();
            return;
        }
    }

    // Writes the answers that are due; true when it wrote any.
    bool WriteFinished() {
        bool wrote = false;
        for (;;) {
            Processed done;
            int line = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (nextWrite_ == readCount_) break;
                Slot& slot = SlotAt(nextWrite_);
                if (slot.state != Slot::kDone) break;
                done = std::move(slot.done);
                line = slot.line;
                std::string().swap(slot.text);
                slot.state = Slot::kFree;
                ++nextWrite_;
            }
            switch (done.outcome) {
                case Outcome::Fatal: throw InputError(done.report);
                case Outcome::Malformed:
                    if (settings_.failFast) throw InputError(done.report);
                    ++totals_.malformed;
                    if (totals_.malformedLines.size() < kListedLines) totals_.malformedLines.push_back(line);
                    break;
                case Outcome::Refused:
                    ++totals_.refused;
                    if (totals_.refusedLines.size() < kListedLines) totals_.refusedLines.push_back(line);
                    break;
                case Outcome::Answered: break;
            }
            if (done.deferred) {
                struct Pieces final : ByteSink {
                    explicit Pieces(AnswerSink& sink) : sink(sink) {}
                    void Put(std::string_view bytes) override { sink.WritePiece(bytes); }
                    AnswerSink& sink;
                } pieces(output_);
                WriteAnswerLine(done.deferred->job, done.deferred->result, done.deferred->idText, pieces);
            } else {
                output_.Write(done.answer);
            }
            wrote = true;
        }
        return wrote;
    }

    // The job of `slot`, run beside others and, when the library turned it
    // down perhaps for want of memory they held, once more alone.
    Processed RunSlot(const Slot& slot) {
        bool aloneAtStart = false;
        const uint64_t ticket = gate_.EnterShared(&aloneAtStart);
        Processed done = Process(slot.text, input_.Name(), slot.line, slot.offset, settings_.maxPoints);
        const bool alone = gate_.LeaveShared(ticket, aloneAtStart);
        if (done.mayBeMemory && !alone) {
            done = Processed{};
            gate_.EnterAlone();
            done = Process(slot.text, input_.Name(), slot.line, slot.offset, settings_.maxPoints);
            gate_.LeaveAlone();
        }
        return done;
    }

    void Work() {
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                queued_.wait(lock, [&] { return stop_ || nextRun_ < readCount_; });
                if (stop_) return;
                slot = &SlotAt(nextRun_++);
                slot->state = Slot::kRunning;
            }
            // Only this thread touches a running slot.
            Processed done = RunSlot(*slot);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot->done = std::move(done);
                slot->state = Slot::kDone;
            }
            finished_.notify_one();
        }
    }

    void RunInline() {
        Slot* slot = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (nextRun_ == readCount_) return;
            slot = &SlotAt(nextRun_++);
            slot->state = Slot::kRunning;
        }
        Processed done = Process(slot->text, input_.Name(), slot->line, slot->offset, settings_.maxPoints);
        std::lock_guard<std::mutex> lock(mutex_);
        slot->done = std::move(done);
        slot->state = Slot::kDone;
    }

    ByteSource& input_;
    AnswerSink& output_;
    const BatchSettings& settings_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    MemoryGate gate_;
    BatchTotals totals_;
    bool inputDone_ = false;  // this thread's alone

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    bool stop_ = false;
    std::size_t readCount_ = 0;  // lines given a slot so far
    std::size_t nextRun_ = 0;    // the next one a worker takes
    std::size_t nextWrite_ = 0;  // the next one to answer
};

// The answers into an output file as -o names it (standard output for "-"),
// gathered into large writes; what is ready goes out whenever no further
// answer is, so that a reader of a pipe sees each answer at once.
class OutputSink : public AnswerSink {
public:
    explicit OutputSink(const std::string& path) : file_(path) { buffer_.reserve(kBuffer); }
    // A run that ends early (--fail-fast) leaves the answers before its end
    // in a target written in place, standard output among them; a replaced
    // file is dropped whole.
    ~OutputSink() override {
        if (!file_.InPlace()) return;
        try {
            file_.Write(buffer_);
        } catch (...) {
            // The run already fails for its own reason, which is reported;
            // a destructor lets nothing out (not even bad_alloc from the
            // report of this write), or the process would abort.
        }
    }
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;
    void Write(const std::string& line) override { WritePiece(line); }
    void WritePiece(std::string_view piece) override {
        if (buffer_.size() + piece.size() > kBuffer) Flush();
        if (piece.size() >= kBuffer) return file_.Write(piece);
        buffer_ += piece;
    }
    void Flush() override {
        file_.Write(buffer_);
        buffer_.clear();
    }
    void Commit() {
        Flush();
        file_.Commit();
    }
    const OutputFile& File() const { return file_; }

private:
    static constexpr std::size_t kBuffer = 1 << 16;
    OutputFile file_;
    std::string buffer_;
};

std::string LineList(const std::vector<int>& lines, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? ", " : "") + std::to_string(lines[i]);
    if (count > lines.size()) text += ", ...";
    return text;
}

}  // namespace

namespace {

bool AddressSpaceLimited() {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

void KeepOpenCvSerial(bool always) {
    if (always || AddressSpaceLimited()) cv::setNumThreads(1);
}

BatchTotals StreamBatch(ByteSource& input, AnswerSink& output, const BatchSettings& settings) {
    // The pool is the parallelism; OpenCV's threads on top would only
    // compete with it (and may end the process when they cannot start).
    KeepOpenCvSerial(true);
#ifdef M_ARENA_MAX
    // Each malloc arena of a thread reserves 64 MB of address space, which
    // under a limit is taken from the jobs: with one arena for all, the
    // memory a job can have does not shrink with the number of threads.
    if (AddressSpaceLimited()) mallopt(M_ARENA_MAX, 1);
#endif
    try {
        Batch batch(input, output, settings);
        return batch.Run();
    } catch (const std::bad_alloc&) {
        throw InputError("out of memory reading " + input.Name());
    }
}

int RunBatchCommand(const BatchSettings& settings) {
    // Both opened before any work, so that either failing is known at once.
    OutputSink sink(settings.output.empty() ? "-" : settings.output);
    RefuseInputAsOutput(settings.input, {&sink.File()});
    ByteSource input(settings.input);
    const BatchTotals totals = StreamBatch(input, sink, settings);
    sink.Commit();
    if (totals.malformed > 0) {
        std::fprintf(stderr, "falvoret: %zu of %zu lines malformed, answered with an error (lines %s)\n",
                     totals.malformed, totals.lines, LineList(totals.malformedLines, totals.malformed).c_str());
    }
    if (totals.refused > 0) {
        std::fprintf(stderr, "falvoret: %zu of %zu jobs refused by the library (lines %s)\n", totals.refused,
                     totals.lines, LineList(totals.refusedLines, totals.refused).c_str());
    }
    if (totals.malformed > 0) return kExitBadInput;
    return totals.refused > 0 ? kExitRefused : kExitOk;
}

}  // namespace falvoret_cli
