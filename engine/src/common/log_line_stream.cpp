#include "common/log_line_stream.hpp"

#include <string_view>

namespace common {

LogLineStream::LogLineStream(LogLevel level, std::source_location where)
    : std::ostream(nullptr), buffer_(level, where) {
    rdbuf(&buffer_);
}

LogLineStream::~LogLineStream() { buffer_.emit_pending(); }

void LogLineStream::LineBuffer::emit_pending() {
    if (pending_.empty()) {
        return;
    }
    log(level_, pending_, where_);
    pending_.clear();
}

LogLineStream::LineBuffer::int_type LogLineStream::LineBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return traits_type::not_eof(character);
    }
    const char_type text = traits_type::to_char_type(character);
    xsputn(&text, 1);
    return character;
}

std::streamsize LogLineStream::LineBuffer::xsputn(const char_type* text, std::streamsize count) {
    std::string_view rest(text, static_cast<std::size_t>(count));
    for (std::size_t line_end = rest.find('\n'); line_end != std::string_view::npos; line_end = rest.find('\n')) {
        pending_.append(rest.substr(0, line_end));
        log(level_, pending_, where_);
        pending_.clear();
        rest.remove_prefix(line_end + 1);
    }
    pending_.append(rest);
    return count;
}

}  // namespace common
