#include "timeline/timeline_document.hpp"

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "storage/library_document.hpp"

namespace timeline {

namespace {

constexpr std::string_view kExtension = ".ovtl";

}  // namespace

std::optional<std::string> normalize_timeline_id(std::string_view id) {
    return storage::normalize_document_id(id, kExtension);
}

common::Result<TimelineDocument> load_timeline_document(const storage::StorageManager& storage,
                                                        std::string_view timeline_id) {
    const std::optional<std::string> id = normalize_timeline_id(timeline_id);
    if (!id) {
        return common::fail("timeline_id is required");
    }
    auto read = storage::read_library_document(storage, "Timelines", *id, kExtension);
    if (!read) {
        return common::fail(storage::library_document_error_message(read.error(), "timeline", *id));
    }
    nlohmann::json& body = read->get();
    TimelineDocument document;
    document.id = *id;
    const auto name = body.find("name");
    const std::string_view stored_name = name != body.end() && name->is_string()
                                             ? common::trim_unicode_whitespace(name->get_ref<const std::string&>())
                                             : std::string_view();
    document.name = stored_name.empty() ? *id : std::string(stored_name);
    body["id"] = document.id;
    body["name"] = document.name;
    document.body = std::move(*read);
    return document;
}

}  // namespace timeline
