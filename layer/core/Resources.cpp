// The table of embedded resources, filled before main by the generated code.
#include "core/Resources.h"

#include "core/Names.h"

#include <map>
#include <string>

namespace {

// A function-local static, because registrations run from other translation
// units' static initialisers in an unspecified order.
std::map<std::string, std::span<const std::uint8_t>, names::Less>& Table()
{
    static std::map<std::string, std::span<const std::uint8_t>, names::Less> table;
    return table;
}

}  // namespace

void RegisterResources(std::span<const ResourceEntry> entries)
{
    // A later registration of a name replaces the earlier one, so a test can
    // swap a resource for its own.
    for (const ResourceEntry& entry : entries)
        Table().insert_or_assign(std::string(entry.name), std::span<const std::uint8_t>(entry.data, entry.size));
}

std::optional<std::span<const std::uint8_t>> FindResource(std::string_view name)
{
    auto it = Table().find(name);
    if (it == Table().end())
        return std::nullopt;
    return it->second;
}
