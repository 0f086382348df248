# Writes a C++ source that holds files as string views, so the built tool
# carries its web page, Leaflet and its plugin and needs no npm where it
# runs. Called with -DOUTPUT=<file.cpp> -DINDEX=<index.html>
# -DFOLDER=<name=path;name=path...> (the files of OUT's leaflet/ folder).
set(content "// Generated from the web map's files; do not edit.\n#include \"page/web_assets.h\"\n\nnamespace vmap::web {\nnamespace {\n")

function(embed variable path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('[^']*',){24})" "\\1\n" bytes "${bytes}")
  set(content "${content}const char ${variable}[] = {\n${bytes}0};\nconstexpr std::size_t ${variable}Size = ${size};\n"
      PARENT_SCOPE)
endfunction()

embed(kIndexHtmlBytes "${INDEX}")
set(entries "")
set(index 0)
foreach(pair IN LISTS FOLDER)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${pair}")
  set(name "${CMAKE_MATCH_1}")
  embed(kFile${index} "${CMAKE_MATCH_2}")
  string(APPEND entries "    {\"${name}\", std::string_view(kFile${index}, kFile${index}Size)},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND content "}  // namespace\n\nconst std::string_view kIndexHtml(kIndexHtmlBytes, kIndexHtmlBytesSize);\n")
string(APPEND content "const std::vector<WebFile> kLeafletFolder = {\n${entries}};\n\n}  // namespace vmap::web\n")
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
