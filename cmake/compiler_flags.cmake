option(VANTOREL_WERROR "Treat warnings as errors" OFF)
option(VANTOREL_SANITIZE "Build native tests with address and undefined-behaviour sanitizers" OFF)
option(VANTOREL_TSAN "Build everything natively with ThreadSanitizer, third-party code included" OFF)

# Our own targets get warnings; third-party libraries do not.
function(vantorel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VANTOREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Single-precision SSE arithmetic without contraction, so the DLL and the
# native tests compute the same bits.
if(VANTOREL_MAP_EXE_ONLY)
  # libvips' C++ binding is a DLL built on mingw's shared C++ runtime: the
  # tool uses the same one, so objects and exceptions cross between them.
  add_compile_options(-ffp-contract=off)
elseif(WIN32)
  add_compile_options(-msse2 -mfpmath=sse -ffp-contract=off)
  add_link_options(-static-libgcc -static-libstdc++ -static)
else()
  add_compile_options(-ffp-contract=off)
endif()

# ThreadSanitizer sees every access only when every library in the program
# is built with it: the flags go on every target, GoogleTest's too.
if(VANTOREL_TSAN AND NOT WIN32)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

set(VANTOREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

function(vantorel_sanitize target)
  if(VANTOREL_SANITIZE AND NOT WIN32)
    target_compile_options(${target} PRIVATE ${VANTOREL_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${VANTOREL_SANITIZER_FLAGS})
  endif()
endfunction()
