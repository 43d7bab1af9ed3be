#pragma once
// Any JSON value, held as sent: free-form parameter maps and members typed
// "JSON value" keep what a client put there. The representation stays out of
// this header so that records holding a Value do not pull a JSON library into
// every file that includes them.
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace json {

class Value {
public:
    Value();  // null
    explicit Value(const nlohmann::json& value);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    const nlohmann::json& get() const;
    nlohmann::json& get();
    std::string dump() const;  // compact text

    bool operator==(const Value& other) const;

private:
    std::unique_ptr<nlohmann::json> value_;
};

}  // namespace json
