#include "jsonrepeatedkey.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Keeps the keys of every object that is open at the current point of the text; stops the
// parse at the first key that its object already holds.
class KeyCollector : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool repeated = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override
    {
        open_.emplace_back();
        return true;
    }
    bool key(string_t &name) override
    {
        if (open_.back().insert(name).second)
            return true;
        repeated = true;
        return false;
    }
    bool end_object() override
    {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    std::vector<std::unordered_set<std::string>> open_;
};

} // namespace

bool JsonRepeatedKey::find(const QByteArray &text)
{
    return examine(text) != Finding::None;
}

JsonRepeatedKey::Finding JsonRepeatedKey::examine(const QByteArray &text)
{
    KeyCollector collector;
    const char *begin = text.constData();
    const bool readThrough = nlohmann::json::sax_parse(begin, begin + text.size(), &collector,
                                                       nlohmann::json::input_format_t::json, true);
    if (collector.repeated)
        return Finding::RepeatedKey;
    return readThrough ? Finding::None : Finding::Unreadable;
}
