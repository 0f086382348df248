#pragma once
// A build of this tool where a capture's map folders are: a bare build of
// a map folder lands inside its level folder, and is neither a map folder
// nor a stray to whoever reads the capture. Also what --force may replace.
#include <filesystem>

namespace vmap {

// What map.json's "generator" holds in every build of ours.
constexpr const char* kGeneratorName = "vantorel-map";

// Whether `folder` is a build of ours: a folder (not a link) whose map.json
// names vantorel-map as its generator.
bool IsOwnBuild(const std::filesystem::path& folder);

}  // namespace vmap
