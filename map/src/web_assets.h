#pragma once
// The web map's page and Leaflet, built into the tool (see embed_files.cmake).
#include <string_view>

namespace vmap::web {

extern const std::string_view kIndexHtml;
extern const std::string_view kLeafletJs;
extern const std::string_view kLeafletCss;

}  // namespace vmap::web
