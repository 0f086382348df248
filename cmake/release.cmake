# What a release needs: the version, reproducible binaries, version
# resources and stripped copies of what is shipped.

if(WIN32)
  enable_language(RC)
endif()

# The version header, remade at every build from git (cmake/version.cmake),
# for every target that names the version: link vantorel_version.
set(VANTOREL_VERSION_DIR ${PROJECT_BINARY_DIR}/version)
add_custom_target(vantorel_version_files
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${VANTOREL_VERSION_DIR}
    -P ${PROJECT_SOURCE_DIR}/cmake/version.cmake
  BYPRODUCTS ${VANTOREL_VERSION_DIR}/vantorel_version.h ${VANTOREL_VERSION_DIR}/version.txt
  COMMENT "Reading the version from git"
  VERBATIM)
add_library(vantorel_version INTERFACE)
target_include_directories(vantorel_version INTERFACE ${VANTOREL_VERSION_DIR})
add_dependencies(vantorel_version vantorel_version_files)

# Packages are reproducible: no link time in the Windows images, and no
# source or build folder in the debug information or in what __FILE__ leaves
# behind, so two clean builds in different folders give the same bytes. Off
# by default natively, where a debugger should find the sources as they are.
if(WIN32)
  set(reproducible_default ON)
else()
  set(reproducible_default OFF)
endif()
option(VANTOREL_REPRODUCIBLE "Leave no build time or folder in the binaries" ${reproducible_default})
if(VANTOREL_REPRODUCIBLE)
  # No trailing slash: the compiler's own folder (the build folder itself)
  # is written too. The build folder may lie in the source folder: its map
  # comes last, and the last that fits is the one used.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=source -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  else()
    add_link_options(-Wl,--build-id=none)
  endif()
endif()

# A Windows version resource for one binary: NAME is its file name,
# DESCRIPTION what it is. The object goes into the target's sources.
function(vantorel_version_resource target name description)
  set(VANTOREL_FILE_NAME "${name}")
  set(VANTOREL_FILE_DESCRIPTION "${description}")
  if(name MATCHES "\\.dll$")
    set(VANTOREL_FILE_TYPE VFT_DLL)
  else()
    set(VANTOREL_FILE_TYPE VFT_APP)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  target_link_libraries(${target} PRIVATE vantorel_version)
  # windres does not say which headers a script includes.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VANTOREL_VERSION_DIR}/vantorel_version.h)
endfunction()

# A stripped copy of a shipped Windows binary in release/, with its debug
# information kept beside the build as NAME.debug and named in the copy by a
# debug link (a debugger that finds the .debug file beside the copy uses it).
function(vantorel_stripped_copy target)
  if(NOT WIN32)
    return()
  endif()
  set(name $<TARGET_FILE_NAME:${target}>)
  set(debug ${PROJECT_BINARY_DIR}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/release
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
      ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug}
    # The link holds only the file name and the debug file's checksum, no
    # folder. objcopy stamps an image (the debug file too) with the time
    # unless told a date: 0, as the linker leaves it (--no-insert-timestamp).
    COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}
      ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY} --strip-all
      --add-gnu-debuglink=${name}.debug $<TARGET_FILE:${target}> ${PROJECT_BINARY_DIR}/release/${name}.new
    # Renamed once whole: a package never takes half a file.
    COMMAND ${CMAKE_COMMAND} -E rename ${PROJECT_BINARY_DIR}/release/${name}.new ${PROJECT_BINARY_DIR}/release/${name}
    COMMENT "Stripping ${name} into release/, its debug information into ${name}.debug"
    VERBATIM)
endfunction()
