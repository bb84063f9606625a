// Resources embedded in the executable at build time, found by name:
// the binary forms (TFORM1, TFORM2), the manifest and MAINICON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct ResourceEntry {
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};

// Called by the generated resource table before main runs.
void RegisterResources(std::span<const ResourceEntry> entries);

// Names compare ASCII case-insensitively; the bytes live as long as the program.
std::optional<std::span<const std::uint8_t>> FindResource(std::string_view name);
