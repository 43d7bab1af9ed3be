#pragma once
// Checks for values that clients set and the engine acts on. They run where a
// client sets a value (output create/update requests, "settings.save"), never
// when the settings file is read: a stored file must always load, and the
// recorder checks its path again when it opens the file.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"
#include "settings/engine_options.hpp"
#include "settings/output_config.hpp"

namespace settings {

// A blank path (the default recordings folder) passes. Otherwise the trimmed
// path, made absolute against the working directory and resolved through
// every existing symlink and "..", must lie in `home` or below it and must not
// pass through a dangling symlink (whose target could be anywhere). An empty
// or relative `home` fails every path.
common::Result<void> check_record_path(std::string_view record_path, const std::filesystem::path& home);

// Every check an output record from a client must pass.
common::Result<void> check_client_output(const OutputConfig& output, const std::filesystem::path& home);

// "host:port" with a port of 1..65535; the host a name, an IPv4 address or an
// IPv6 address in brackets. A blank address passes: it switches relaying off.
common::Result<void> check_slave_engine_addr(std::string_view address);
common::Result<void> check_client_redundancy(const RedundancySettings& redundancy);

}  // namespace settings
