# The map tool's Windows libraries, in build order, and the options each is
# built with. Sourced by scripts/build-windows-libs; a change here rebuilds
# them all. Static where the licence allows it; GLib, gettext's libintl,
# libgsf and libvips (LGPL) are DLLs shipped beside the tool. Tests, docs,
# tools and every feature the tool does not use are off, to keep the cold
# build short.

# Debian source package names, in build order.
WINDOWS_MAP_PACKAGES=(zlib libffi pcre2 gettext glib2.0 expat libxml2 libgsf libjpeg-turbo libpng1.6 libwebp tiff vips)

# libgsf's Debian 12 upstream tarball is missing from the archive this
# machine reaches, so it comes from Debian 13's source package of the same
# series (1.14.x, same API).
WINDOWS_MAP_LIBGSF_SUITE=trixie
WINDOWS_MAP_LIBGSF_VERSION=1.14.53-1

# pcre2: 8-bit only, no JIT (GLib's GRegex is not on the tool's path).
PCRE2_CMAKE=(-DBUILD_SHARED_LIBS=OFF -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF
  -DPCRE2_SUPPORT_JIT=OFF -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF
  -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF)

LIBFFI_CONFIGURE=(--enable-static --disable-shared --disable-docs --disable-multi-os-directory)

# Only gettext-runtime's intl/ is built (GLib needs libintl on Windows);
# --with-included-gettext makes it libintl (with NLS off it would not be).
GETTEXT_CONFIGURE=(--enable-shared --disable-static --disable-java --disable-csharp --disable-libasprintf
  --disable-openmp --disable-curses --without-libiconv-prefix --without-libintl-prefix --with-included-gettext
  --disable-c++)

GLIB_MESON=(-Ddefault_library=shared -Dtests=false -Dinstalled_tests=false -Dnls=disabled -Dman=false
  -Dgtk_doc=false -Dlibelf=disabled -Dglib_debug=disabled -Dxattr=false -Dlibmount=disabled -Dselinux=disabled
  -Dsysprof=disabled -Ddtrace=false -Dsystemtap=false)

# No DTDs (libvips reads only its own XML); Debian's patches also test
# XML_DTD by a value that Expat's CMake build does not give it.
EXPAT_CMAKE=(-DEXPAT_DTD=OFF -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF
  -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON)

# libxml2: only what libgsf reads and writes (no HTTP, FTP, iconv, Python).
LIBXML2_CMAKE=(-DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF
  -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_HTTP=OFF
  -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_LEGACY=OFF)

# libtool would refuse to put the static libxml2 into the DLL (it accepts
# only import libraries there) and quietly build no DLL: pass_all lets it.
LIBGSF_CONFIGURE=(--enable-shared --disable-static --disable-introspection --without-gdk-pixbuf --without-bz2
  --disable-gtk-doc --disable-nls lt_cv_deplibs_check_method=pass_all)

# libjpeg-turbo keeps its SIMD code (nasm): JPEG tiles are most of a build.
LIBJPEG_CMAKE=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DWITH_SIMD=ON)

LIBPNG_CMAKE=(-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF)

LIBWEBP_CMAKE=(-DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON)

# libtiff: the tool writes deflate-compressed tiled TIFF only.
LIBTIFF_CMAKE=(-DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF
  -Dcxx=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=OFF -Dold-jpeg=OFF
  -Djpeg=OFF -Dzlib=ON)

# libvips: every optional loader off except what the tool reads and writes
# (PNG, JPEG, WebP, TIFF, dzsave through libgsf); its tools, tests and
# fuzzers are not built (see scripts/build-windows-libs).
VIPS_MESON=(-Dauto_features=disabled -Ddeprecated=false -Dexamples=false -Dcplusplus=true -Ddoxygen=false
  -Dgtk_doc=false -Dintrospection=false -Dvapi=false -Dmodules=disabled -Djpeg=enabled -Dpng=enabled
  -Dspng=disabled -Dwebp=enabled -Dtiff=enabled -Dgsf=enabled -Dzlib=enabled -Dnsgif=false -Dppm=false
  -Danalyze=false -Dradiance=false)
