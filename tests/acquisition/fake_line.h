#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/meter_line.h"

// A supply on an in-memory line. Each query written takes the next scripted exchange: its
// on-time bytes are waiting by the time the cycle counts, its late bytes arrive just after.
class FakeLine final : public MeterLine {
public:
    struct Answer {
        std::string onTime;
        std::string late;
    };
    struct Call {
        std::string what;
        std::chrono::steady_clock::time_point at;
    };

    explicit FakeLine(std::vector<Answer> script) : script_(std::move(script)) {}

    // Bytes already waiting before the first query, such as an answer to the greeting.
    void Queue(const std::string &bytes) { queue_ += bytes; }
    // The first call of this kind ("write", "count" or "read") raises a serial error.
    void FailOn(std::string what) { failOn_ = std::move(what); }

    const std::vector<Call> &Calls() const { return calls_; }
    std::vector<std::string> Written() const
    {
        std::vector<std::string> written;
        for (const Call &call : calls_)
            if (call.what.rfind("write ", 0) == 0)
                written.push_back(call.what.substr(6));
        return written;
    }

    void WriteStr(const std::string &text) override
    {
        Record("write", "write " + text);
        if (next_ < script_.size()) {
            queue_ += script_[next_].onTime;
            late_ = script_[next_].late;
            ++next_;
        }
    }

    int InputCount() override
    {
        Record("count", "count");
        const int count = static_cast<int>(queue_.size());
        queue_ += late_;
        late_.clear();
        return count;
    }

    int ReadStr(std::string &text, int count) override
    {
        Record("read", "read " + std::to_string(count));
        text = queue_.substr(0, static_cast<std::size_t>(count));
        queue_.erase(0, text.size());
        return static_cast<int>(text.size());
    }

private:
    void Record(const std::string &kind, std::string what)
    {
        calls_.push_back({std::move(what), std::chrono::steady_clock::now()});
        if (kind == failOn_) {
            failOn_.clear();
            throw std::runtime_error(kind + " failed on the fake line");
        }
    }

    std::vector<Answer> script_;
    std::size_t next_ = 0;
    std::string queue_;
    std::string late_;
    std::string failOn_;
    std::vector<Call> calls_;
};
