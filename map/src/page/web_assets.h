#pragma once
// The web map's page, Leaflet and its plugin, built into the tool (see
// map/cmake/embed_files.cmake).
#include <string_view>
#include <vector>

namespace vmap::web {

struct WebFile {
  std::string_view name;  // in OUT's leaflet/ folder
  std::string_view text;
};

extern const std::string_view kIndexHtml;
// Leaflet and leaflet.fullscreen with their licences.
extern const std::vector<WebFile> kLeafletFolder;

}  // namespace vmap::web
