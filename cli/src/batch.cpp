#include "batch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "answer_text.hpp"
#include "job_line.hpp"
#include "output_file.hpp"
#include "pool.hpp"
#include "progress_bar.hpp"

namespace falvoret_cli {

namespace {

constexpr std::size_t kListedLines = 10;

// After the bar: "  1234 answered  24%", then "  1234/1234  100%".
void BatchCounts(char* text, std::size_t size, std::size_t answered, int percent, double, bool finished) {
    if (finished) {
        std::snprintf(text, size, "  %zu/%zu  100%%", answered, answered);
    } else if (percent >= 0) {
        std::snprintf(text, size, "  %zu answered  %3d%%", answered, percent);
    } else {
        std::snprintf(text, size, "  %zu answered", answered);
    }
}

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
        // A refusal for memory may have been short of what other jobs held.
        done.mayBeMemory = result.refused == RefusalKind::Memory;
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
            result.refused = RefusalKind::Memory;
            result.refusal = kNoMemoryForAnswer;
            done.mayBeMemory = true;
            done.answer = AnswerText(read.job, result, read.idText);
            done.answer += '\n';
        }
        done.outcome = result.refused == RefusalKind::None ? Outcome::Answered : Outcome::Refused;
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

// A line of the input, read but not yet answered.
struct LineTask {
    int line = 0;
    uint64_t offset = 0;
    std::string text;
};

class Batch {
public:
    Batch(ByteSource& input, AnswerSink& output, const BatchSettings& settings)
        : input_(input),
          output_(output),
          settings_(settings),
          pool_(Shape(settings), output,
                [this](const LineTask& task) {
                    return Process(task.text, input_.Name(), task.line, task.offset, settings_.maxPoints);
                },
                [this](LineTask& task, Processed& done) { Deliver(task, done); }) {}

    BatchTotals Run() {
        std::optional<InputProgressBar> bar;
        if (settings_.progress) bar.emplace(input_, BatchCounts);

        for (;;) {
            if (pool_.DeliverDue()) output_.Flush();
            if (bar) bar->Tick(totals_.lines - pool_.InFlight());
            const std::size_t inFlight = pool_.InFlight();
            if (inputDone_ && inFlight == 0) break;
            if (!inputDone_ && inFlight < pool_.Window()) {
                // Read on while answers are due only if the input has bytes
                // at hand, so that a slow pipe never holds back the output.
                if (inFlight == 0 || input_.Ready(10)) {
                    ReadOne();
                    continue;
                }
            }
            if (!pool_.HasWorkers()) {
                pool_.RunOne();
                continue;
            }
            pool_.Wait(inputDone_ || inFlight == pool_.Window() ? std::chrono::milliseconds(100)
                                                                : std::chrono::milliseconds(1));
        }
        if (bar) bar->Finish(totals_.lines);
        return totals_;
    }

private:
    static PoolShape Shape(const BatchSettings& settings) {
        const unsigned threads = std::max(1u, settings.threads);
        PoolShape shape;
        // The reading thread only reads: every thread asked for runs jobs.
        shape.workers = WorkersThatFit(threads);
        // A few lines per thread: enough that a slow job at the head does
        // not idle the pool at once, few enough that held answers stay small.
        shape.window = 4 * static_cast<std::size_t>(threads) + 4;
        shape.wakeBatch = 1;
        return shape;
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
            pool_.Submit(LineTask{line, offset, std::move(text)});
            return;
        }
    }

    // One answer, in its turn.
    void Deliver(const LineTask& task, Processed& done) {
        switch (done.outcome) {
            case Outcome::Fatal: throw InputError(done.report);
            case Outcome::Malformed:
                if (settings_.failFast) throw InputError(done.report);
                ++totals_.malformed;
                if (totals_.malformedLines.size() < kListedLines) totals_.malformedLines.push_back(task.line);
                break;
            case Outcome::Refused:
                ++totals_.refused;
                if (totals_.refusedLines.size() < kListedLines) totals_.refusedLines.push_back(task.line);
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
    }

    ByteSource& input_;
    AnswerSink& output_;
    const BatchSettings& settings_;
    BatchTotals totals_;
    bool inputDone_ = false;
    // Last: its workers stop before anything they use goes.
    OrderedPool<LineTask, Processed> pool_;
};

std::string LineList(const std::vector<int>& lines, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? ", " : "") + std::to_string(lines[i]);
    if (count > lines.size()) text += ", ...";
    return text;
}

}  // namespace

BatchTotals StreamBatch(ByteSource& input, AnswerSink& output, const BatchSettings& settings) {
    try {
        Batch batch(input, output, settings);
        return batch.Run();
    } catch (const std::bad_alloc&) {
        throw InputError("out of memory reading " + input.Name());
    }
}

int RunBatchCommand(const BatchSettings& settings) {
    // Both opened before any work, so that either failing is known at once.
    AnswerFile sink(settings.output.empty() ? "-" : settings.output);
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
