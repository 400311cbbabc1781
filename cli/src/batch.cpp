#include "batch.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace falvoret_cli {

std::vector<BatchJob> ReadBatch(const InputText& input) {
    std::vector<BatchJob> jobs;
    ForEachLine(input.text, [&](int line, const std::string& text) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) return;
        const Json object = ParseJsonText(text, input.name, line);
        try {
            jobs.push_back({line, JobFromJson(object)});
        } catch (const FieldError& error) {
            throw InputError(input.name + ":" + std::to_string(line) + ": " + PathText(error.path) + ": " +
                             error.what());
        }
    });
    return jobs;
}

namespace {

// A one-line bar redrawn in place: "[#####-----]  1234/5000  24%".
class ProgressBar {
public:
    explicit ProgressBar(std::size_t total) : total_(total) {}

    void Draw(std::size_t done) const {
        winsize size{};
        int columns = 80;
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
        char counts[64];
        const int percent = total_ == 0 ? 100 : static_cast<int>(100 * done / total_);
        std::snprintf(counts, sizeof counts, "  %zu/%zu  %3d%%", done, total_, percent);
        const int barWidth = std::max(10, columns - 3 - static_cast<int>(std::string(counts).size()) - 1);
        const int filled = total_ == 0 ? barWidth : static_cast<int>(static_cast<double>(barWidth) * done / total_);
        std::string line = "\r[";
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(barWidth - filled), '-');
        line += ']';
        line += counts;
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }

    void Finish() const {
        Draw(total_);
        std::fputc('\n', stderr);
    }

private:
    std::size_t total_;
};

}  // namespace

BatchOutcome RunBatch(const std::vector<BatchJob>& jobs, unsigned threads, bool progress) {
    std::vector<std::string> answers(jobs.size());
    std::vector<char> refused(jobs.size(), 0);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};

    const auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= jobs.size()) return;
            try {
                const JobResult result = RunJob(jobs[i].job);
                refused[i] = result.refusal.empty() ? 0 : 1;
                answers[i] = ResultJson(jobs[i].job, result).dump();
            } catch (const std::exception&) {
                // Out of memory while writing the answer: say so in its place.
                OrderedJson failed;
                if (jobs[i].job.id) failed["id"] = *jobs[i].job.id;
                failed["job"] = JobName(jobs[i].job.kind);
                failed["error"] = "failed: out of memory for the job's answer";
                answers[i] = failed.dump();
                refused[i] = 1;
            }
            done.fetch_add(1, std::memory_order_release);
        }
    };

    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(1, jobs.size()))));
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);

    if (progress) {
        const ProgressBar bar(jobs.size());
        while (done.load(std::memory_order_acquire) < jobs.size()) {
            bar.Draw(done.load(std::memory_order_acquire));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        bar.Finish();
    }
    for (std::thread& thread : pool) thread.join();

    BatchOutcome outcome;
    std::size_t bytes = 0;
    for (const std::string& answer : answers) bytes += answer.size() + 1;
    outcome.text.reserve(bytes);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        outcome.text += answers[i];
        outcome.text += '\n';
        if (refused[i]) outcome.refusedLines.push_back(jobs[i].line);
    }
    return outcome;
}

}  // namespace falvoret_cli
