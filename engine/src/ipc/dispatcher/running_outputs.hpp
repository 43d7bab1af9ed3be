#pragma once
// Internal to the dispatcher: the running outputs' canvas regions follow a
// screen that is renamed or deleted.
#include <string>
#include <string_view>

namespace ipc::dispatcher {

struct Request;

// Every region of a running output whose source screen is `from` shows `to`;
// each output with a changed region is updated once. A failed update is
// logged as `failure_prefix` and the error, and the next output follows.
void point_output_regions(const Request& request, const std::string& from, const std::string& to,
                          std::string_view failure_prefix);

}  // namespace ipc::dispatcher
