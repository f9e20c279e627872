#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvek {

// Value type of an advanced parameter. The three scalar types share one
// 64-bit slot.
enum class AdvancedParamType : int32_t {
    Boolean = 0,
    Integer = 1,
    Long = 2,
    String = 3,
    IntList = 4,
};

// The values a scalar advanced parameter accepts, for one the solver cannot
// run with every value: null when the value is accepted, else what the value
// must be ("strictly positive").
using AdvancedParamRange = const char* (*)(int64_t value);

// How one advanced parameter is registered: its group, name, type, default
// and, for some scalars, the values it accepts. The whole set of parameters
// is one table of these (see registeredAdvancedParams).
struct AdvancedParamDef {
    std::string_view group;
    std::string_view name;
    AdvancedParamType type;
    int64_t defaultScalar;           // boolean (0 or 1), integer or long
    std::string_view defaultString;  // string
    std::vector<int32_t> defaultList;  // integer list
    AdvancedParamRange range;        // null: every value
};

// The table of every advanced parameter a solver has, in registration order.
std::span<const AdvancedParamDef> registeredAdvancedParams();

// One advanced parameter of a solver: its type, its default and its current value.
class AdvancedParam {
public:
    AdvancedParam() = default;
    // An entry whose current value is its default.
    explicit AdvancedParam(const AdvancedParamDef& def);

    const std::string& group() const { return group_; }
    const std::string& name() const { return name_; }
    AdvancedParamType type() const { return type_; }

    int64_t scalar() const { return scalar_; }
    const std::string& string() const { return string_; }
    const std::vector<int32_t>& list() const { return list_; }
    int64_t defaultScalar() const { return defaultScalar_; }
    const std::string& defaultString() const { return defaultString_; }
    const std::vector<int32_t>& defaultList() const { return defaultList_; }

    // Writes the current value; the caller has checked the type.
    void setScalar(int64_t value) { scalar_ = value; }
    void setString(std::string value) { string_ = std::move(value); }
    void setList(std::vector<int32_t> value) { list_ = std::move(value); }

    // Null when the parameter accepts the scalar value, else what a value
    // must be.
    const char* refusal(int64_t value) const { return range_ == nullptr ? nullptr : range_(value); }

    // True when the current value differs from the default.
    bool isModified() const;
    // "name = value", the value written by type (booleans as true/false, lists as {a, b}).
    std::string toString() const;

private:
    std::string group_;
    std::string name_;
    AdvancedParamType type_ = AdvancedParamType::Boolean;
    int64_t defaultScalar_ = 0;
    std::string defaultString_;
    std::vector<int32_t> defaultList_;
    int64_t scalar_ = 0;
    std::string string_;
    std::vector<int32_t> list_;
    AdvancedParamRange range_ = nullptr;
};

}  // namespace tarvek
