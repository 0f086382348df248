# Each subsystem folder names its files here; the libraries are made once all
# folders have been read (src/CMakeLists.txt).
#   platform-free files build natively and for Windows;
#   Windows files are the thin glue and build for Windows only.
function(vantorel_platform_free_sources)
  foreach(file IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY VANTOREL_PLATFORM_FREE_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
endfunction()

function(vantorel_windows_sources)
  foreach(file IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY VANTOREL_WINDOWS_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
endfunction()

# A test source of the native suite, or of one of the Windows-side suites.
function(vantorel_native_tests)
  foreach(file IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY VANTOREL_NATIVE_TESTS "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
endfunction()

# Windows-side tests that need no fixed game addresses: one plain test program.
function(vantorel_windows_tests)
  foreach(file IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY VANTOREL_WINDOWS_TESTS "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
endfunction()

# Windows-side tests that run inside the simulated game (loaded by its shell).
function(vantorel_game_tests)
  foreach(file IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY VANTOREL_GAME_TESTS "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
endfunction()
