#pragma once

#include <ostream>
#include <source_location>
#include <streambuf>
#include <string>

#include "common/logging.hpp"

namespace common {

// An output stream whose every line becomes one log line at a fixed level,
// for code that writes its operator lines to a stream a test can replace with
// a string stream. A last line without a line break is logged when the stream
// ends. One stream per thread: lines are collected in the stream itself.
// A stream made through a factory (std::make_unique) must be handed
// std::source_location::current(), or the factory's header is taken for the
// place that logs.
class LogLineStream final : public std::ostream {
public:
    explicit LogLineStream(LogLevel level, std::source_location where = std::source_location::current());
    ~LogLineStream() override;
    LogLineStream(const LogLineStream&) = delete;
    LogLineStream& operator=(const LogLineStream&) = delete;

private:
    class LineBuffer final : public std::streambuf {
    public:
        LineBuffer(LogLevel level, std::source_location where) : level_(level), where_(where) {}
        void emit_pending();

    protected:
        int_type overflow(int_type character) override;
        std::streamsize xsputn(const char_type* text, std::streamsize count) override;

    private:
        LogLevel level_;
        std::source_location where_;
        std::string pending_;
    };

    LineBuffer buffer_;
};

}  // namespace common
